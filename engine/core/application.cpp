/*
 * Holds the version as process-wide text and the quit request as a flag in the current world; with
 * no current world, Quit does nothing and isQuitting answers false.
 */
#include "engine/core/application.h"

namespace eng {
namespace {

std::string& Version() {
    static std::string v = "0.0.0";
    return v;
}

}  // namespace

void Application::Quit() {
    if (World* w = World::CurrentOrNull()) w->GetSubsystem<QuitRequest>().requested = true;
}

bool Application::isQuitting() {
    World* w = World::CurrentOrNull();
    return w && isQuitting(*w);
}

bool Application::isQuitting(const World& world) {
    // The lookup may give null, which counts as not quitting.
    const QuitRequest* q = world.FindSubsystem<QuitRequest>();
    return q && q->requested;
}

const std::string& Application::version() {
    return Version();
}

void Application::SetVersion(std::string version) {
    Version() = std::move(version);
}

}  // namespace eng
