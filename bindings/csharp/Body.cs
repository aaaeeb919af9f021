// One body of the world: its state, triangles and settings. A body that
// the world has removed acts as an unknown id does in the C functions:
// zeros out, settings ignored; it never reaches a later body given the
// same id.
using System;
using System.Runtime.InteropServices;

namespace Tumbrel
{
    public sealed class Body
    {
        private readonly World world;
        private bool alive = true;
        internal BodyFlags FlagsSet;

        internal Body(World world, int id, BodyFlags flags)
        {
            this.world = world;
            Id = id;
            FlagsSet = flags;
        }

        public int Id { get; private set; }
        public World World { get { return world; } }
        public bool IsAlive { get { return alive; } }

        internal void Removed() { alive = false; }

        // The id for the library, or one no body has once this one is
        // removed (a later body may have been given its id).
        internal int LiveId { get { return alive ? Id : int.MinValue; } }

        /// <summary>Position, up axis and rest counter in one call.</summary>
        public void GetState(out Vec3d position, out Vec3d up, out int restCounter)
        {
            if (!alive)
            {
                position = up = new Vec3d(0, 0, 0);
                restCounter = 0;
                return;
            }
            Native.TB_GetRigitStat(Id, out position, out up, out restCounter);
        }

        public Vec3d Position
        {
            get
            {
                Vec3d position, up;
                int rest;
                GetState(out position, out up, out rest);
                return position;
            }
        }

        public Vec3d Up
        {
            get
            {
                Vec3d position, up;
                int rest;
                GetState(out position, out up, out rest);
                return up;
            }
        }

        /// <summary>Steps the body has stayed still; above 30 it sleeps.</summary>
        public int RestCounter
        {
            get
            {
                Vec3d position, up;
                int rest;
                GetState(out position, out up, out rest);
                return rest;
            }
        }

        public bool IsAsleep { get { return RestCounter > 30; } }

        public int TriangleCount { get { return alive ? Native.TB_GetRigitTnum(Id) : 0; } }

        /// <summary>The triangles for drawing: three vertices each, a copy
        /// that stays valid.</summary>
        public DrawVertex[] GetTriangles()
        {
            Span<float> words = ReadBuffer();
            return MemoryMarshal.Cast<float, DrawVertex>(words).ToArray();
        }

        /// <summary>Copies the triangles' vertices into destination (at
        /// least 3 * TriangleCount long) and returns how many it wrote.</summary>
        public int CopyTriangles(Span<DrawVertex> destination)
        {
            Span<DrawVertex> vertices = MemoryMarshal.Cast<float, DrawVertex>(ReadBuffer());
            if (destination.Length < vertices.Length)
                throw new ArgumentException("room for " + destination.Length + " vertices, the body has " +
                                            vertices.Length, "destination");
            vertices.CopyTo(destination);
            return vertices.Length;
        }

        private Span<float> ReadBuffer()
        {
            int vertices = 3 * TriangleCount;
            if (vertices <= 0) return Span<float>.Empty;
            IntPtr buffer = Native.TB_GetRigitPoly(Id);
            if (buffer == IntPtr.Zero) return Span<float>.Empty;
            float[] words = world.VertexScratch(vertices);
            int count = vertices * (DrawVertex.Size / sizeof(float));
            Marshal.Copy(buffer, words, 0, count);
            return new Span<float>(words, 0, count);
        }

        /// <summary>The flag byte (bodies start with TouchOwnGroup |
        /// TouchImmovable | CarriedWhole). Read from the library where it
        /// has TBX_GetRigitFlag, else as last set through this object.</summary>
        public BodyFlags Flags
        {
            get
            {
                if (!alive) return BodyFlags.None;
                return Native.Has("TBX_GetRigitFlag") ? (BodyFlags)Native.TBX_GetRigitFlag(Id) : FlagsSet;
            }
            set
            {
                if (!alive) return;
                FlagsSet = (BodyFlags)((int)value & 0xFF);
                Native.TB_SetRigitFlag(Id, (int)value);
            }
        }

        /// <summary>Mass (above 99: immovable) and friction.</summary>
        public void SetMassAndFriction(double mass, double friction)
        {
            if (alive) Native.TB_SetRigit_m_and_f(Id, mass, friction);
        }

        /// <summary>Per-step gravity and damping of this body.</summary>
        public void SetGravityAndDamping(double gravity, double damping)
        {
            if (alive) Native.TB_SetRigitGraDam(Id, gravity, damping);
        }

        /// <summary>Adds a velocity change (units per step).</summary>
        public void AddVelocity(Vec3d delta)
        {
            if (alive) Native.TB_SetRigitAddSpd(Id, ref delta);
        }

        /// <summary>Makes this body the player: it keeps its orientation and
        /// is never picked.</summary>
        public void MakePlayer()
        {
            if (alive) Native.TB_SetRigitPlayer(Id);
        }

        /// <summary>True when the body lies wholly outside the view from
        /// camera along yaw and pitch (degrees).</summary>
        public bool IsOutsideView(Vec3d camera, double yaw, double pitch)
        {
            return alive && Native.TB_CheckCulling(Id, ref camera, yaw, pitch) != 0;
        }

        /// <summary>The body's frame as a row-vector 4x4 matrix (rows axis
        /// x, axis y, axis z, position): a point of the model times it is
        /// where the library draws it. The identity for a removed body.</summary>
        public float[] Transform
        {
            get
            {
                var m = new float[16];
                GetTransform(m);
                return m;
            }
        }

        /// <summary>Writes the frame into m (16 floats).</summary>
        public void GetTransform(float[] m)
        {
            if (m == null) throw new ArgumentNullException("m");
            if (m.Length < 16) throw new ArgumentException("the matrix needs 16 floats", "m");
            Native.TBX_GetRigitTransform(LiveId, m);
        }

        /// <summary>Position and orientation (unit quaternion x, y, z, w).</summary>
        public void GetPose(out Vec3d position, out Quatd rotation)
        {
            Native.TBX_GetRigitPose(LiveId, out position, out rotation);
        }

        /// <summary>Places the body (centre at position, turned by angles
        /// in degrees); it arrives at rest and keeps its rest counter.</summary>
        public void SetPose(Vec3d position, Vec3d angles)
        {
            if (!alive) return;
            TumbrelException.Check(Native.TBX_SetRigitPose(Id, ref position, ref angles), "placing body " + Id);
        }

        /// <summary>The motion per step (mean over the four particles).</summary>
        public Vec3d Velocity
        {
            get
            {
                Vec3d v;
                Native.TBX_GetRigitVelocity(LiveId, out v);
                return v;
            }
        }

        /// <summary>Sets the rest counter to 0.</summary>
        public void Wake()
        {
            if (alive) Native.TBX_WakeRigit(Id);
        }

        /// <summary>Removes every joint that ties this body; returns how many.</summary>
        public int RemoveJoints() { return alive ? Native.TBX_RemoveJointsOf(Id) : 0; }

        public double Mass
        {
            get
            {
                double mass, friction;
                Native.TBX_GetRigitMass(LiveId, out mass, out friction);
                return mass;
            }
        }

        public double Friction
        {
            get
            {
                double mass, friction;
                Native.TBX_GetRigitMass(LiveId, out mass, out friction);
                return friction;
            }
        }

        public override string ToString() { return "Body " + Id + (alive ? "" : " (removed)"); }
    }
}
