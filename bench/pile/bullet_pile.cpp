// The pile in Bullet: discrete dynamics world, dynamic AABB tree
// broadphase, sequential impulse solver, box shapes on a static box
// ground, one fixed step of 1/60 s per call. Everything else at Bullet's
// defaults (friction 0.5, sleeping after two quiet seconds).
#include <chrono>
#include <memory>
#include <vector>

#include "pile.h"

#ifdef TUMBREL_PILE_BULLET
#include <btBulletDynamicsCommon.h>
#endif

namespace pile {

#ifdef TUMBREL_PILE_BULLET

RunResult RunBullet(int n, int steps) {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    world.setGravity(btVector3(0, btScalar(-kGravity), 0));

    // The ground: a static box whose top face is the floor.
    const btScalar groundHalf = 50;
    btBoxShape groundShape(btVector3(500, groundHalf, 500));
    btTransform groundAt;
    groundAt.setIdentity();
    groundAt.setOrigin(btVector3(0, btScalar(kFloorTop) - groundHalf, 0));
    btDefaultMotionState groundMotion(groundAt);
    btRigidBody ground(btRigidBody::btRigidBodyConstructionInfo(0, &groundMotion, &groundShape));
    world.addRigidBody(&ground);

    const btScalar half = btScalar(kHalfSide);
    btBoxShape cubeShape{btVector3(half, half, half)};
    const btScalar mass = 1;
    btVector3 inertia(0, 0, 0);
    cubeShape.calculateLocalInertia(mass, inertia);
    std::vector<std::unique_ptr<btDefaultMotionState>> motions;
    std::vector<std::unique_ptr<btRigidBody>> cubes;
    for (const Point& p : PileCentres(n)) {
        btTransform at;
        at.setIdentity();
        at.setOrigin(btVector3(btScalar(p.x), btScalar(p.y), btScalar(p.z)));
        motions.push_back(std::make_unique<btDefaultMotionState>(at));
        cubes.push_back(std::make_unique<btRigidBody>(
            btRigidBody::btRigidBodyConstructionInfo(mass, motions.back().get(), &cubeShape, inertia)));
        world.addRigidBody(cubes.back().get());
    }

    const auto start = std::chrono::steady_clock::now();
    for (int s = 0; s < steps; ++s) world.stepSimulation(btScalar(kStepSeconds), 1, btScalar(kStepSeconds));
    const auto end = std::chrono::steady_clock::now();

    RunResult r;
    r.ran = true;
    r.msPerStep = std::chrono::duration<double, std::milli>(end - start).count() / (steps > 0 ? steps : 1);
    Tally t;
    for (const auto& c : cubes) {
        const btVector3 o = c->getWorldTransform().getOrigin();
        t.Add(o.x(), o.y(), o.z(), c->getActivationState() == ISLAND_SLEEPING);
    }
    r.bodies = t.bodies;
    r.resting = t.resting;
    r.belowFloor = t.belowFloor;
    r.nonFinite = t.nonFinite;

    for (const auto& c : cubes) world.removeRigidBody(c.get());
    world.removeRigidBody(&ground);
    return r;
}

#else

RunResult RunBullet(int, int) {
    RunResult r;
    r.why = "built without Bullet (libbullet-dev)";
    return r;
}

#endif

}  // namespace pile
