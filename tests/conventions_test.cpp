// The conventions the header promises, each checked through the exported
// functions alone, as a host written from the header would see them.
#include <cmath>
#include <string>

#include "support/test_support.h"
#include "tumbrel/tumbrel.h"

namespace {

// A cube of side 10 whose centre is written at (cx, cy, cz) in the file.
std::string CubeAt(double cx, double cy, double cz) {
    std::string text = "Metasequoia Document\nFormat Text Ver 1.0\n\nObject \"c\" {\n\tvertex 8 {\n";
    for (int i = 0; i < 8; ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "\t\t%.4f %.4f %.4f\n", cx + ((i & 1) ? 5 : -5),
                      cy + ((i & 2) ? 5 : -5), cz + ((i & 4) ? -5 : 5));
        text += line;
    }
    text +=
        "\t}\n\tface 12 {\n"
        "\t\t3 V(0 6 2)\n\t\t3 V(0 4 6)\n\t\t3 V(1 3 7)\n\t\t3 V(1 7 5)\n"
        "\t\t3 V(0 1 5)\n\t\t3 V(0 5 4)\n\t\t3 V(2 7 3)\n\t\t3 V(2 6 7)\n"
        "\t\t3 V(0 3 1)\n\t\t3 V(0 2 3)\n\t\t3 V(4 5 7)\n\t\t3 V(4 7 6)\n"
        "\t}\n}\nEof\n";
    return text;
}

using Conventions = tbtest::WorldTest;

// "The model file's z is negated on load": a cube written around z = +30
// stands around z = -30, in its position and in every vertex drawn.
TEST_F(Conventions, ModelZIsNegatedOnLoad) {
    const std::string path = tbtest::WriteTempFile("conventions/z30.mqo", CubeAt(20, 40, 30));
    TB_AddRigitObject(path.c_str(), 0, 0, 0, 0, 0, 0);
    ASSERT_EQ(TB_GetRigitNum(), 1);
    TB_Vec3d position{}, up{};
    int rest = -1;
    TB_GetRigitStat(0, &position, &up, &rest);
    EXPECT_NEAR(position.x, 20.0, 1e-3);
    EXPECT_NEAR(position.y, 40.0, 1e-3);
    EXPECT_NEAR(position.z, -30.0, 1e-3);
    const TB_DrawVertex* v = TB_GetRigitPoly(0);
    ASSERT_NE(v, nullptr);
    for (int k = 0; k < 3 * TB_GetRigitTnum(0); ++k) {
        EXPECT_NEAR(std::fabs(v[k].z + 30.0f), 5.0f, 1e-3f) << "vertex " << k;
    }
}

// "yaw 0 looks along -x, 90 along +z": with a cube on each side of the
// hand, yaw 90 picks the one at +z, yaw -90 the one at -z.
TEST_F(Conventions, HandYaw90LooksAlongPlusZ) {
    const std::string path = tbtest::WriteTempFile("conventions/cube.mqo", CubeAt(0, 0, 0));
    TB_AddRigitObject(path.c_str(), 1.5, 20, -60, 0, 0, 0);  // id 0, at -z
    TB_AddRigitObject(path.c_str(), 1.5, 20, 60, 0, 0, 0);   // id 1, at +z
    const TB_Vec3d origin{0, 21, 0};
    for (double yaw : {90.0, -90.0}) {
        TB_SetRigitHand(&origin, yaw, 0, 0, 0, 0, 1, 0);  // release: the reach becomes 200
        TB_Oparation();
        TB_SetRigitHand(&origin, yaw, 0, 0, 0, 1, 1, 0);  // pick
        TB_Oparation();
        int held = -2;
        double distance = -1;
        TB_GetRigitHand(&held, &distance);
        EXPECT_EQ(held, yaw > 0 ? 1 : 0) << "yaw " << yaw;
        EXPECT_NEAR(distance, 55.0, 0.2) << "yaw " << yaw;  // the near face, 5 short of 60
    }
}

// "TB_SetRigitAddSpd does not wake a sleeping body; TB_SetGravitySwitch
// wakes all": a cube asleep on the floor stays asleep and in place after
// a kick upwards; once the switch wakes it, it moves up with the kick.
TEST_F(Conventions, VelocityChangeWaitsUntilASleepingBodyWakes) {
    const std::string path = tbtest::WriteTempFile("conventions/cube.mqo", CubeAt(0, 0, 0));
    TB_AddRigitObject(path.c_str(), 0, 5.1, 0, 0, 0, 0);
    TB_Vec3d position{}, up{};
    int rest = 0;
    for (int i = 0; i < 200; ++i) TB_Oparation();
    TB_GetRigitStat(0, &position, &up, &rest);
    ASSERT_GT(rest, 30);  // asleep
    const TB_Vec3d kick{0, 3, 0};
    TB_SetRigitAddSpd(0, &kick);
    for (int i = 0; i < 5; ++i) TB_Oparation();
    int after = 0;
    TB_Vec3d still{};
    TB_GetRigitStat(0, &still, &up, &after);
    EXPECT_GT(after, 30);
    EXPECT_EQ(still.y, position.y);
    TB_SetGravitySwitch();  // wakes every body (and turns gravity off)
    TB_GetRigitStat(0, &still, &up, &after);
    EXPECT_EQ(after, 0);
    for (int i = 0; i < 10; ++i) TB_Oparation();
    TB_Vec3d risen{};
    TB_GetRigitStat(0, &risen, &up, &after);
    EXPECT_GT(risen.y, position.y + 5.0);
    TB_SetGravitySwitch();  // gravity back on
}

// "Ids: consecutive from the last body's id + 1; gaps after deletions":
// an add after deleting a body in the middle continues after the last id.
TEST_F(Conventions, IdsContinueAfterTheLastBodyAndKeepGaps) {
    const std::string path = tbtest::WriteTempFile("conventions/cube.mqo", CubeAt(0, 0, 0));
    for (int i = 0; i < 3; ++i) TB_AddRigitObject(path.c_str(), 20.0 * i, 30, 0, 0, 0, 0);
    TB_SetRigitFlag(1, 4);
    TB_Delete();
    EXPECT_EQ(TB_GetRigitNum(), 2);
    EXPECT_EQ(TB_GetRigitTnum(1), 0);   // the gap
    const int before = TB_GetRigitNum();
    TB_AddRigitObject(path.c_str(), 100, 30, 0, 0, 0, 0);
    EXPECT_EQ(TB_GetRigitNum(), before + 1);
    EXPECT_EQ(TB_GetRigitTnum(3), 12);  // last id 2, + 1
}

}  // namespace
