#pragma once
// Single-instance services: components of which one lives at a time and survives scene loads
// (the language table, the font choice, the log writer). Each service keeps its own rules for
// finding or creating itself; this holds the instance and settles duplicates.
//
//   class Logging : public eng::Component {
//       void Awake() override {
//           if (!eng::SingleInstance<Logging>::Claim(*this)) return;  // a later copy: it goes
//           ...                                                       // the one instance
//       }
//       void OnDestroy() override {
//           if (!eng::SingleInstance<Logging>::IsInstance(*this)) return;
//           ...
//       }
//   };
#include "engine/core/object.h"
#include "engine/core/world.h"

namespace eng {

template <class T>
class SingleInstance {
public:
    // The instance, or nullptr. An instance flagged for destruction is still the instance until it
    // goes at the end of the frame.
    static T* Get() { return instance_.get(); }
    static bool IsInstance(const T& c) { return instance_.get() == &c; }

    // Call from T::Awake. The first to claim becomes the instance and (unless told otherwise) its
    // object survives scene loads; returns true. A later one, while the instance lives, is disabled
    // at once (so it gets no OnEnable, Start or updates) and its whole object is destroyed at the end
    // of the frame; returns false. Claiming again as the instance is harmless.
    static bool Claim(T& self, bool surviveSceneLoads = true) {
        T* current = instance_.get();
        if (current && current != &self) {
            self.SetEnabled(false);
            self.world().Destroy(&self.gameObject());
            return false;
        }
        instance_ = Ref<T>(&self);
        if (surviveSceneLoads) self.world().MarkSurviveLoad(&self.gameObject());
        return true;
    }

    // Gives up the instance now (if self holds it), so that a new one may claim within this frame.
    // Not needed otherwise: the instance reads as none once it has been destroyed.
    static void Release(const T& self) {
        if (IsInstance(self)) instance_ = Ref<T>();
    }

private:
    static inline Ref<T> instance_;
};

}  // namespace eng
