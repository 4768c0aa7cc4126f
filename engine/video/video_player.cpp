/*
 * Plays a clip by pulling pictures from an OggTheoraReader into one texture, shown on a canvas
 * created under this component's object. Play stops any earlier run, opens the clip, builds the
 * screen and shows the first picture; Update then advances the clock and shows the pictures that
 * have come due. When the reader has no more, ShowNextPicture calls Finish, which clears up
 * through Stop and then calls loopPointReached.
 */
#include "engine/video/video_player.h"

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/video/ogg_theora.h"

namespace eng {
namespace {

constexpr int kScreenSortingOrder = 900;  // over the scene's interface, under its fade

SceneObject* UiChild(World& w, const char* name, SceneObject& parent) {
    SceneObject* o = w.CreateObject(name, &parent.transform());
    o->AddComponent<RectTransform>()->Stretch();
    return o;
}

}  // namespace

VideoPlayer::VideoPlayer() = default;
VideoPlayer::~VideoPlayer() = default;

void VideoPlayer::Play() {
    Stop();
    reader_ = std::make_unique<OggTheoraReader>();
    if (Result<> opened = reader_->Open(Paths::ContentDir() / clip); !opened) {
        Log::Error("The video cannot be played: " + opened.error());
        reader_.reset();
        Finish();
        return;
    }
    const double fps = reader_->framesPerSecond();
    frameSeconds_ = fps > 0 ? 1.0 / fps : 1.0 / 25;
    texture_ = std::make_shared<Texture2D>(reader_->width(), reader_->height(), TextureFormat::RGBA32, false);

    // The picture fills the screen over a black sheet, above the scene's own interface.
    World& w = world();
    SceneObject* screen = w.CreateObject("VideoScreen", &gameObject().transform());
    screen->AddComponent<RectTransform>();
    screen->AddComponent<Canvas>()->sortingOrder = kScreenSortingOrder;
    SceneObject* back = UiChild(w, "Black", *screen);
    back->AddComponent<Image>()->color = Color{0, 0, 0, 1};
    SceneObject* picture = UiChild(w, "Picture", *screen);
    auto* image = picture->AddComponent<Image>();
    image->texture = texture_.get();
    image->raycastTarget = false;
    screen_ = Ref<SceneObject>(screen);

    if (reader_->sound()) {
        auto* source = screen->AddComponent<AudioSource>();
        source->SetClip(reader_->sound());
        source->SetSpatialBlend(0);
        source->Play();
        sound_ = Ref<AudioSource>(source);
    }
    // Set before the first picture is asked for: if none can be decoded, Finish needs this flag to
    // call the handler.
    playing_ = true;
    time_ = 0;
    frame_ = 0;
    ShowNextPicture();
}

void VideoPlayer::ShowNextPicture() {
    if (!reader_ || !reader_->NextFrame(pixels_)) {
        Finish();
        return;
    }
    texture_->SetPixels32(pixels_);
    texture_->Apply(false);
    ++frame_;
}

void VideoPlayer::Update() {
    if (!playing_) return;
    // With 0.04 s a picture and one shown, a clock at 0.1 s shows two more (due at 0.04 and 0.08)
    // and waits for 0.12. Passed-over pictures are still decoded, as later ones build on them.
    time_ += Time::deltaTime();
    // Catch up with the clock: a slow frame skips pictures instead of slowing the clip down.
    while (playing_ && time_ >= static_cast<double>(frame_) * frameSeconds_) ShowNextPicture();
}

void VideoPlayer::Finish() {
    // Read before Stop clears both. A null reader here means Play could not open the clip, which
    // must reach the handler although playing_ was never set.
    const bool wasPlaying = playing_ || !reader_;
    Stop();
    if (wasPlaying && loopPointReached) {
        auto call = loopPointReached;  // the handler may destroy or restart this player
        call();
    }
}

void VideoPlayer::Stop() {
    playing_ = false;
    if (AudioSource* s = sound_.get()) s->Stop();
    sound_ = nullptr;
    if (SceneObject* s = screen_.get()) world().Destroy(s);
    screen_ = nullptr;
    reader_.reset();
}

void VideoPlayer::OnDestroy() {
    playing_ = false;
    reader_.reset();
}

}  // namespace eng
