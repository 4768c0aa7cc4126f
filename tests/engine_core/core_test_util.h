#pragma once
// Small pieces shared by the core tests: a world with the log captured, and a component that
// writes every callback it gets into a trace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/world.h"

namespace coretest {

using Trace = std::vector<std::string>;

// Records "id:Callback" for each lifecycle call.
class Probe : public eng::Component {
public:
    Probe(Trace* t, std::string id_) : trace(t), id(std::move(id_)) {}
    Trace* trace;
    std::string id;
    bool recordUpdates = true;
    void Awake() override { Add("Awake"); }
    void OnEnable() override { Add("OnEnable"); }
    void Start() override { Add("Start"); }
    void FixedUpdate() override {
        if (recordUpdates) Add("FixedUpdate");
    }
    void Update() override {
        if (recordUpdates) Add("Update");
    }
    void LateUpdate() override {
        if (recordUpdates) Add("LateUpdate");
    }
    void OnDisable() override { Add("OnDisable"); }
    void OnDestroy() override { Add("OnDestroy"); }
    void Add(const std::string& what) { trace->push_back(id + ":" + what); }
};

// A world per test, with every log record kept and nothing echoed.
class WorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        eng::Log::SetEcho(false);
        listener_ = eng::Log::AddListener([this](const eng::LogRecord& r) { records.push_back(r); });
    }
    void TearDown() override { eng::Log::RemoveListener(listener_); }

    int CountLogs(eng::LogLevel level) const {
        int n = 0;
        for (auto& r : records) n += r.level == level;
        return n;
    }
    // The trace entries that start with prefix, in order.
    static Trace Only(const Trace& t, const std::string& prefix) {
        Trace out;
        for (auto& e : t)
            if (e.rfind(prefix, 0) == 0) out.push_back(e);
        return out;
    }

    // Before the world: its destruction still calls probes, which write to the trace.
    std::vector<eng::LogRecord> records;
    Trace trace;
    eng::World world;

private:
    eng::LogListenerId listener_ = 0;
};

}  // namespace coretest
