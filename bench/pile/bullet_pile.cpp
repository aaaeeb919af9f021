// The cube scenes in Bullet: discrete dynamics world, dynamic AABB tree
// broadphase, sequential impulse solver, box shapes (or convex hulls of
// the cube's eight corners) on a static box ground, one fixed step of
// 1/60 s per call. Everything else at Bullet's defaults (friction 0.5,
// collision margin 0.04, sleeping after two quiet seconds). Hull cubes
// dropped at these speeds sink into each other (see the sanity columns).
#include <memory>
#include <vector>

#include "pile.h"

#ifdef TUMBREL_PILE_BULLET
#include <btBulletDynamicsCommon.h>
#endif

namespace pile {

#ifdef TUMBREL_PILE_BULLET

RunResult RunBullet(const std::string& scene, int n, double side, int steps, bool hullShapes) {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    world.setGravity(btVector3(0, btScalar(-kGravity), 0));

    // The ground: a static box whose top face is the floor.
    const btScalar groundHalf = 50;
    const btScalar wide = btScalar(kGroundHalfWidth);
    btBoxShape groundShape(btVector3(wide, groundHalf, wide));
    btTransform groundAt;
    groundAt.setIdentity();
    groundAt.setOrigin(btVector3(0, btScalar(kFloorTop) - groundHalf, 0));
    btDefaultMotionState groundMotion(groundAt);
    btRigidBody ground(btRigidBody::btRigidBodyConstructionInfo(0, &groundMotion, &groundShape));
    world.addRigidBody(&ground);

    const btScalar half = btScalar(0.5 * side);
    btBoxShape boxShape{btVector3(half, half, half)};
    btConvexHullShape hullShape;
    for (int c = 0; c < 8; ++c) {
        hullShape.addPoint(btVector3(c & 1 ? half : -half, c & 2 ? half : -half, c & 4 ? half : -half),
                           c == 7);
    }
    btCollisionShape* cubeShape = hullShapes ? static_cast<btCollisionShape*>(&hullShape) : &boxShape;
    const btScalar mass = 1;
    btVector3 inertia(0, 0, 0);
    cubeShape->calculateLocalInertia(mass, inertia);
    std::vector<std::unique_ptr<btDefaultMotionState>> motions;
    std::vector<std::unique_ptr<btRigidBody>> cubes;
    for (const Point& p : SceneCentres(scene, n, side)) {
        btTransform at;
        at.setIdentity();
        at.setOrigin(btVector3(btScalar(p.x), btScalar(p.y), btScalar(p.z)));
        motions.push_back(std::make_unique<btDefaultMotionState>(at));
        cubes.push_back(std::make_unique<btRigidBody>(
            btRigidBody::btRigidBodyConstructionInfo(mass, motions.back().get(), cubeShape, inertia)));
        world.addRigidBody(cubes.back().get());
    }

    RunResult r;
    TimeEachStep(steps, r, [&] {
        world.stepSimulation(btScalar(kStepSeconds), 1, btScalar(kStepSeconds));
    });
    Tally t;
    for (const auto& c : cubes) {
        const btVector3 o = c->getWorldTransform().getOrigin();
        t.Add(o.x(), o.y(), o.z(), c->getActivationState() == ISLAND_SLEEPING);
    }
    t.Finish(r);

    for (const auto& c : cubes) world.removeRigidBody(c.get());
    world.removeRigidBody(&ground);
    return r;
}

#else

RunResult RunBullet(const std::string&, int, double, int, bool) {
    RunResult r;
    r.why = "built without Bullet (libbullet-dev)";
    return r;
}

#endif

}  // namespace pile
