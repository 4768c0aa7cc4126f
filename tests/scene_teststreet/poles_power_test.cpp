// Poles and traction power on the test street: the poles start lowered, T raises them only where a
// wire was seen, power flows only while both touch, and T held for 3 s in all resets them.
#include "tests/scene_teststreet/teststreet_fixture.h"

#include "engine/physics/collider.h"

namespace street {
namespace {

TEST_F(TestStreet, PolesStartLoweredAndTRaisesThemOntoTheWire) {
    Script("0.5 key T down\n0.6 key T up\n");
    RunUntil(0.4);
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(pole(i)._contact) << i;
        EXPECT_FALSE(pole(i).isConnected) << i;
        // Lowered under the wire, each pole already knows the wire it would be raised to.
        EXPECT_TRUE(Contains(WireOf(i), "(trunk)")) << WireOf(i);
    }
    EXPECT_FALSE(bus().isOn);

    RunUntil(1.5);
    eng::Json d = run().Dump();
    const eng::Json& v = d["vehicles"][0];
    EXPECT_EQ(v["isOn"], true);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(v["shtangi"][i]["_contact"], true) << i;
        EXPECT_EQ(v["shtangi"][i]["isConnected"], true) << i;
        EXPECT_EQ(v["shtangi"][i]["NoContactTimer"], 0.0) << i;
    }
    // Each pole sits on its own wire of the pair.
    EXPECT_EQ(v["shtangi"][0]["wire"], "Main St R lane wire plus (trunk)");
    EXPECT_EQ(v["shtangi"][1]["wire"], "Main St R lane wire minus (trunk)");
    // The tips really are up at the wire.
    for (int i = 0; i < 2; ++i) EXPECT_NEAR(pole(i).connectPoint->position().y, kWireHeight, 0.25f) << i;
}

TEST_F(TestStreet, ABusStandingOffTheCentreOfThePairStillHasEachPoleOnItsOwnWire) {
    // Before the wires carried their polarity, 0.3 m off the centre put both heads on one wire.
    for (float offset : {-0.9f, -0.6f, -0.3f, 0.3f, 0.6f, 0.9f}) {
        SCOPED_TRACE(offset);
        TearDown();
        SetUp();  // a fresh street for each stance
        PlaceBus({kLaneX + offset, 1, 0});
        Script("0.5 key T down\n0.6 key T up\n");
        RunUntil(2.0);
        ASSERT_TRUE(PolesConnected());
        EXPECT_EQ(WireOf(0), "Main St R lane wire plus (trunk)");
        EXPECT_EQ(WireOf(1), "Main St R lane wire minus (trunk)");
        EXPECT_TRUE(bus().isOn);
    }
}

TEST_F(TestStreet, PolesOfABusAwayFromTheWiresCannotBeRaised) {
    // 40 m to the side of the wires from the first frame on: the poles never see one.
    PlaceBus({40, 1, 0});
    Script(
        "0.5 key T down\n0.6 key T up\n"
        "2.5 key T down\n2.6 key T up\n");
    RunUntil(1.5);
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(pole(i)._contact) << i;
        EXPECT_EQ(pole(i).wire.get(), nullptr) << i;
    }
    EXPECT_FALSE(bus().isOn);

    // Back under the wires the same key raises them: the refusal was the missing wire.
    PlaceBus({kLaneX, 1, 0});
    RunUntil(3.5);
    EXPECT_TRUE(PolesRaised());
    EXPECT_TRUE(PolesConnected());
    EXPECT_TRUE(bus().isOn);
}

TEST_F(TestStreet, PowerFlowsOnlyWhileBothPolesTouch) {
    Script("0.5 key T down\n0.6 key T up\n1.0 axis Vertical 1\n");
    RunUntil(2.0);
    ASSERT_TRUE(PolesConnected());
    EXPECT_TRUE(bus().isOn);
    EXPECT_FLOAT_EQ(bus().motorInput, 1.0f);

    // Take the minus wire away under the right pole.
    eng::SceneObject* minus = world().FindByName("Main St R lane wire minus (trunk)");
    ASSERT_NE(minus, nullptr);
    auto* wire = minus->GetComponent<eng::MeshCollider>();
    ASSERT_NE(wire, nullptr);
    wire->SetEnabled(false);
    RunUntil(2.1);
    EXPECT_TRUE(pole(0).isConnected);
    EXPECT_FALSE(pole(1).isConnected);
    EXPECT_TRUE(pole(1)._contact);  // still raised, only off the wire
    EXPECT_FALSE(bus().isOn);
    // Without power the pedal gives a tenth.
    EXPECT_FLOAT_EQ(bus().motorInput, 0.1f);

    // The wire back: the raised pole's spring finds it again and power returns.
    wire->SetEnabled(true);
    RunUntil(4.0);
    EXPECT_TRUE(PolesConnected());
    EXPECT_TRUE(bus().isOn);
    EXPECT_FLOAT_EQ(bus().motorInput, 1.0f);

    // One pole lowered by hand is as good as none.
    pole(0).ShtangaOnOff();
    RunUntil(4.1);
    EXPECT_FALSE(pole(0)._contact);
    EXPECT_TRUE(pole(1).isConnected);
    EXPECT_FALSE(bus().isOn);
}

TEST_F(TestStreet, HoldingTForThreeSecondsInAllResetsThePoles) {
    // Every press also toggles the poles: up at 0.5, down at 1.0, up again at 4.0. The hold time
    // adds up over the presses: 0.1 + 2.0 s, and the third press passes 3 s at about 4.9 s.
    Script(
        "0.5 key T down\n0.6 key T up\n"
        "1.0 key T down\n3.0 key T up\n"
        "4.0 key T down\n6.0 key T up\n");
    RunUntil(3.5);
    EXPECT_FALSE(PolesRaised());
    EXPECT_NEAR(bus().resetTimer, 2.1f, 0.05f);  // releasing the key keeps the sum

    RunUntil(4.8);
    EXPECT_TRUE(PolesRaised()) << "the reset came before 3 s of holding";
    EXPECT_TRUE(PolesConnected());

    RunUntil(5.1);
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(pole(i)._contact) << i;
        EXPECT_FALSE(pole(i).isConnected) << i;
    }
    EXPECT_FALSE(bus().isOn);
    EXPECT_LT(bus().resetTimer, 0.3f);  // counting again from 0
}

}  // namespace
}  // namespace street
