// Trigger events: which collider pairs overlap after a step, and the enter, stay and exit calls.
#include <algorithm>

#include "engine/physics/detail/impl.h"

namespace eng::physics_detail {

namespace {

bool KeyLess(const PairState& x, const PairState& y) {
    return x.idA != y.idA ? x.idA < y.idA : x.idB < y.idB;
}

bool TestKeyLess(const PairTest& x, const PairTest& y) {
    return x.idA != y.idA ? x.idA < y.idA : x.idB < y.idB;
}

int LayerOf(const ColliderRec& r) {
    return r.comp->gameObject().layer();
}

const char* CallName(TriggerEvent::Type t) {
    return t == TriggerEvent::Enter  ? "OnTriggerEnter"
           : t == TriggerEvent::Stay ? "OnTriggerStay"
                                     : "OnTriggerExit";
}

}  // namespace

void Impl::DetectTriggers() {
    // The broadphase keeps only pairs that can raise events (TriggerPairFilter); exact tests decide.
    qworld.computeOverlappingPairs();
    btBroadphasePairArray& arr = queryBroadphase.getOverlappingPairCache()->getOverlappingPairArray();
    std::vector<PairState> now;
    now.reserve(static_cast<size_t>(arr.size()));
    std::vector<PairTest> tests;
    tests.reserve(static_cast<size_t>(arr.size()));
    for (int i = 0; i < arr.size(); ++i) {
        ColliderRec* a = RecOf(static_cast<btCollisionObject*>(arr[i].m_pProxy0->m_clientObject));
        ColliderRec* b = RecOf(static_cast<btCollisionObject*>(arr[i].m_pProxy1->m_clientObject));
        if (!a || !b || !a->comp || !b->comp) continue;
        if (!LayersCollide(LayerOf(*a), LayerOf(*b))) continue;
        if (a->id > b->id) std::swap(a, b);
        // Neither placed anew since the last step's test: the same answer without the exact test
        // (a figure standing in a stop's zone, a parked bus under a switch).
        PairTest t{a->id, b->id, a->placements, b->placements, false};
        auto last = std::lower_bound(pairTests.begin(), pairTests.end(), t, TestKeyLess);
        if (last != pairTests.end() && last->idA == t.idA && last->idB == t.idB &&
            last->placementsA == t.placementsA && last->placementsB == t.placementsB)
            t.overlap = last->overlap;
        else
            t.overlap = geo::Overlap(*a, *b);
        tests.push_back(t);
        if (t.overlap) now.push_back({a->id, b->id, a, b});
    }
    std::sort(tests.begin(), tests.end(), TestKeyLess);
    pairTests = std::move(tests);
    std::sort(now.begin(), now.end(), KeyLess);

    std::vector<TriggerEvent> events = std::move(pendingExits);
    pendingExits.clear();
    std::vector<TriggerEvent> enters, stays;
    size_t i = 0, j = 0;
    while (i < pairs.size() || j < now.size()) {
        if (j == now.size() || (i < pairs.size() && KeyLess(pairs[i], now[j]))) {
            events.push_back({TriggerEvent::Exit, pairs[i].a->comp, pairs[i].b->comp});
            ++i;
        } else if (i == pairs.size() || KeyLess(now[j], pairs[i])) {
            enters.push_back({TriggerEvent::Enter, now[j].a->comp, now[j].b->comp});
            ++j;
        } else {
            stays.push_back({TriggerEvent::Stay, now[j].a->comp, now[j].b->comp});
            ++i;
            ++j;
        }
    }
    pairs = std::move(now);
    events.insert(events.end(), enters.begin(), enters.end());
    events.insert(events.end(), stays.begin(), stays.end());
    Deliver(events);
}

void Impl::DropPairsOf(ColliderRec& r) {
    auto keep = std::remove_if(pairs.begin(), pairs.end(), [&](const PairState& p) {
        if (p.a != &r && p.b != &r) return false;
        if (!shuttingDown) pendingExits.push_back({TriggerEvent::Exit, p.a->comp, p.b->comp});
        return true;
    });
    pairs.erase(keep, pairs.end());
}

void Impl::Deliver(std::vector<TriggerEvent>& events) {
    // Each side hears of the other: the collider's own object, and its body's object when that is
    // another one. Inactive objects hear nothing; disabled components do (they may want to wake).
    std::vector<Ref<Component>> comps;  // of one target, as they were when its calls began
    auto deliverSide = [&](const Ref<Collider>& self, const Ref<Collider>& other, TriggerEvent::Type type) {
        Collider* s = self.get();
        if (!s) return;
        Ref<SceneObject> targets[2] = {&s->gameObject(), nullptr};
        if (Rigidbody* rb = s->attachedRigidbody(); rb && &rb->gameObject() != targets[0].get())
            targets[1] = &rb->gameObject();
        for (const Ref<SceneObject>& target : targets) {
            SceneObject* obj = target.get();
            if (!obj || !obj->activeInHierarchy()) continue;
            // Only those that listen; the others' calls would do nothing. A component removed
            // since leaves the object's list at once, and one removed by a call here reads as none.
            comps.clear();
            for (const auto& c : obj->components())
                if (c->callbackMask() & Component::kTriggerCalls) comps.emplace_back(c.get());
            for (auto& ref : comps) {
                Component* c = ref.get();
                Collider* o = other.get();
                obj = target.get();
                if (!c || !o || !obj || !obj->activeInHierarchy()) continue;
                world.Guard(c, CallName(type), [&] {
                    if (type == TriggerEvent::Enter)
                        c->OnTriggerEnter(*o);
                    else if (type == TriggerEvent::Stay)
                        c->OnTriggerStay(*o);
                    else
                        c->OnTriggerExit(*o);
                });
            }
        }
    };
    for (const TriggerEvent& e : events) {
        if (!e.a.get() || !e.b.get()) continue;  // one side is gone: nothing left to name it by
        deliverSide(e.a, e.b, e.type);
        deliverSide(e.b, e.a, e.type);
    }
}

}  // namespace eng::physics_detail
