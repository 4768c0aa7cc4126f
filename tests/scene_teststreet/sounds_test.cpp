// The bus's own sounds on the street: the motor hum follows power and speed, the horn sounds only
// for the driver of the bus under control, and long braking starts the compressor.
#include <gtest/gtest.h>

#include "engine/audio/audio_source.h"
#include "teststreet_fixture.h"

namespace street {

eng::AudioSource& Motor(game::Trolleybus& t) {
    return *t.trollSounds.audioSource;
}

TEST_F(TestStreet, MotorHumsOnlyWithPowerAndRisesWithSpeed) {
    Script("0.5 key T down\n0.6 key T up\n3.0 axis Vertical 1\n");
    RunUntil(0.4);
    EXPECT_FALSE(Motor(bus()).enabled());  // poles down: no power, no hum
    RunUntil(2.5);
    ASSERT_TRUE(PolesConnected());
    EXPECT_TRUE(Motor(bus()).enabled());
    // Standing with power: the floor of the volume, the lowest pitch.
    EXPECT_NEAR(Motor(bus()).volume(), 0.025f, 0.01f);
    EXPECT_NEAR(Motor(bus()).pitch(), 0.7f, 0.01f);
    RunUntil(14.0);  // at the 10 m/s limit: the channel volume (0.5) and 40 % of the pitch range
    EXPECT_NEAR(Motor(bus()).volume(), 0.5f, 0.01f);
    EXPECT_NEAR(Motor(bus()).pitch(), 0.7f + 1.3f * 10.0f / 25.0f, 0.02f);
}

TEST_F(TestStreet, HornSoundsWhileHeldForTheDriverOnly) {
    Script("1.0 key H down\n2.0 key H up\n3.0 key M down\n3.1 key M up\n4.0 key H down\n");
    eng::SceneObject& horn = *bus().trollSounds.klakson;
    RunUntil(0.9);
    EXPECT_FALSE(horn.activeSelf());
    RunUntil(1.5);
    EXPECT_TRUE(horn.activeSelf());
    RunUntil(2.5);
    EXPECT_FALSE(horn.activeSelf());
    RunUntil(4.5);  // handed to the AI: the horn stays quiet
    EXPECT_TRUE(bus().AI);
    EXPECT_FALSE(horn.activeSelf());
}

TEST_F(TestStreet, LongBrakingStartsTheCompressorForItsReloadTime) {
    bus().trollSounds.timeout = 2;
    bus().trollSounds.reloadTime = 3;
    Script("0.5 key Space down\n1.5 key Space up\n2.0 key Space down\n3.5 key Space up\n");
    eng::SceneObject& comp = *bus().trollSounds.compressor;
    RunUntil(3.0);  // 1 s + 1 s of braking: not yet (braking time adds up across presses)
    EXPECT_FALSE(comp.activeSelf());
    RunUntil(3.4);
    EXPECT_TRUE(comp.activeSelf());
    EXPECT_TRUE(bus().trollSounds._comression);
    RunUntil(7.0);
    EXPECT_FALSE(comp.activeSelf());
    EXPECT_FALSE(bus().trollSounds._comression);
}

}  // namespace street
