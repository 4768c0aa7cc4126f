#pragma once
// Plays an Ogg Theora clip full screen over everything, with its sound through an audio source,
// on game time. Added to an object at run time (the start scene adds it to its camera's object).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/render/texture.h"

namespace eng {

class OggTheoraReader;
class AudioSource;

class VideoPlayer : public Component {
public:
    std::string clip;  // content path ("video/intro.ogv")
    // Called once when the clip has shown its last picture (also when it could not be read).
    std::function<void()> loopPointReached;

    VideoPlayer();
    ~VideoPlayer() override;

    // Opens the clip and starts it; a clip that cannot be read is logged and ends at once.
    void Play();
    void Stop();
    bool isPlaying() const { return playing_; }
    double time() const { return time_; }
    long long frame() const { return frame_; }  // pictures shown so far
    const Texture2D* texture() const { return texture_.get(); }
    SceneObject* screen() const { return screen_.get(); }

    void Update() override;
    void OnDestroy() override;

    template <class V>
    void Reflect(V& v) {
        v("clip", clip);
    }

private:
    void Finish();
    void ShowNextPicture();
    std::unique_ptr<OggTheoraReader> reader_;
    std::shared_ptr<Texture2D> texture_;
    std::vector<Color32> pixels_;
    Ref<SceneObject> screen_;
    Ref<AudioSource> sound_;
    bool playing_ = false;
    double time_ = 0, frameSeconds_ = 1.0 / 25;
    long long frame_ = 0;
};

}  // namespace eng
