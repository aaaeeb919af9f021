// The cube scenes in ODE: quick step, sweep-and-prune space, box geoms, up to
// four contacts per touching pair, a static box ground. Friction 0.5 (as
// Bullet's default) with the friction pyramid; bodies are disabled when
// they come to rest, as the other two engines put them to sleep.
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

RunResult RunOde(const std::string& scene, int n, double side, int steps) {
    dInitODE2(0);
    OdeScene ode;
    ode.world = dWorldCreate();
    ode.space = dSweepAndPruneSpaceCreate(nullptr, dSAP_AXES_XZY);
    ode.contacts = dJointGroupCreate(0);
    dWorldSetGravity(ode.world, 0, -kGravity, 0);
    dWorldSetAutoDisableFlag(ode.world, 1);

    const double groundHalf = 50;
    dGeomID ground = dCreateBox(ode.space, 2 * kGroundHalfWidth, 2 * groundHalf, 2 * kGroundHalfWidth);
    dGeomSetPosition(ground, 0, kFloorTop - groundHalf, 0);

    std::vector<dBodyID> bodies;
    for (const Point& p : SceneCentres(scene, n, side)) {
        dBodyID body = dBodyCreate(ode.world);
        dMass m;
        dMassSetBoxTotal(&m, 1.0, side, side, side);
        dBodySetMass(body, &m);
        dBodySetPosition(body, p.x, p.y, p.z);
        dGeomID box = dCreateBox(ode.space, side, side, side);
        dGeomSetBody(box, body);
        bodies.push_back(body);
    }

    RunResult r;
    TimeEachStep(steps, r, [&] {
        dSpaceCollide(ode.space, &ode, &NearCallback);
        dWorldQuickStep(ode.world, kStepSeconds);
        dJointGroupEmpty(ode.contacts);
    });
    Tally t;
    for (dBodyID body : bodies) {
        const dReal* p = dBodyGetPosition(body);
        t.Add(p[0], p[1], p[2], !dBodyIsEnabled(body));
    }
    t.Finish(r);

    dJointGroupDestroy(ode.contacts);
    dSpaceDestroy(ode.space);  // destroys the geoms it holds
    dWorldDestroy(ode.world);  // and the bodies
    dCloseODE();
    return r;
}

#else

RunResult RunOde(const std::string&, int, double, int) {
    RunResult r;
    r.why = "built without ODE (libode-dev)";
    return r;
}

#endif

}  // namespace pile
