// The pile in ODE: quick step, sweep-and-prune space, box geoms, up to
// four contacts per touching pair, a static box ground. Friction 0.5 (as
// Bullet's default) with the friction pyramid; bodies are disabled when
// they come to rest, as the other two engines put them to sleep.
#include <chrono>
#include <vector>

#include "pile.h"

#ifdef TUMBREL_PILE_ODE
#include <ode/ode.h>
#endif

namespace pile {

#ifdef TUMBREL_PILE_ODE

namespace {

constexpr int kMaxContacts = 4;

struct OdeScene {
    dWorldID world;
    dSpaceID space;
    dJointGroupID contacts;
};

void NearCallback(void* data, dGeomID a, dGeomID b) {
    OdeScene* scene = static_cast<OdeScene*>(data);
    dBodyID ba = dGeomGetBody(a);
    dBodyID bb = dGeomGetBody(b);
    if (ba && bb && dAreConnected(ba, bb)) return;
    dContact contact[kMaxContacts];
    const int count = dCollide(a, b, kMaxContacts, &contact[0].geom, sizeof(dContact));
    for (int i = 0; i < count; ++i) {
        contact[i].surface.mode = dContactApprox1;
        contact[i].surface.mu = 0.5;
        dJointID j = dJointCreateContact(scene->world, scene->contacts, &contact[i]);
        dJointAttach(j, ba, bb);
    }
}

}  // namespace

RunResult RunOde(int n, int steps) {
    dInitODE2(0);
    OdeScene scene;
    scene.world = dWorldCreate();
    scene.space = dSweepAndPruneSpaceCreate(nullptr, dSAP_AXES_XZY);
    scene.contacts = dJointGroupCreate(0);
    dWorldSetGravity(scene.world, 0, -kGravity, 0);
    dWorldSetAutoDisableFlag(scene.world, 1);

    const double groundHalf = 50;
    dGeomID ground = dCreateBox(scene.space, 1000, 2 * groundHalf, 1000);
    dGeomSetPosition(ground, 0, kFloorTop - groundHalf, 0);

    std::vector<dBodyID> bodies;
    for (const Point& p : PileCentres(n)) {
        dBodyID body = dBodyCreate(scene.world);
        dMass m;
        dMassSetBoxTotal(&m, 1.0, 2 * kHalfSide, 2 * kHalfSide, 2 * kHalfSide);
        dBodySetMass(body, &m);
        dBodySetPosition(body, p.x, p.y, p.z);
        dGeomID box = dCreateBox(scene.space, 2 * kHalfSide, 2 * kHalfSide, 2 * kHalfSide);
        dGeomSetBody(box, body);
        bodies.push_back(body);
    }

    const auto start = std::chrono::steady_clock::now();
    for (int s = 0; s < steps; ++s) {
        dSpaceCollide(scene.space, &scene, &NearCallback);
        dWorldQuickStep(scene.world, kStepSeconds);
        dJointGroupEmpty(scene.contacts);
    }
    const auto end = std::chrono::steady_clock::now();

    RunResult r;
    r.ran = true;
    r.msPerStep = std::chrono::duration<double, std::milli>(end - start).count() / (steps > 0 ? steps : 1);
    Tally t;
    for (dBodyID body : bodies) {
        const dReal* p = dBodyGetPosition(body);
        t.Add(p[0], p[1], p[2], !dBodyIsEnabled(body));
    }
    r.bodies = t.bodies;
    r.resting = t.resting;
    r.belowFloor = t.belowFloor;
    r.nonFinite = t.nonFinite;

    dJointGroupDestroy(scene.contacts);
    dSpaceDestroy(scene.space);  // destroys the geoms it holds
    dWorldDestroy(scene.world);  // and the bodies
    dCloseODE();
    return r;
}

#else

RunResult RunOde(int, int) {
    RunResult r;
    r.why = "built without ODE (libode-dev)";
    return r;
}

#endif

}  // namespace pile
