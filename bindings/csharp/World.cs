// The world of the library as a C# object: bodies added from model files,
// steps, the picking hand and the world-wide queries. The library holds
// one world, so one World is open at a time; opening one and disposing it
// both empty the library's world.
using System;
using System.Collections.Generic;

namespace Tumbrel
{
    /// <summary>The hand's mode for World.SetHand.</summary>
    public enum HandMode
    {
        Release = 0, // let go; a release step also sets the hand's reach
        Pick = 1,    // pick the body along the ray, in every step of this mode
        Hold = 2,    // keep carrying the picked point
    }

    /// <summary>The flag byte of a body (bodies start with 11).</summary>
    [Flags]
    public enum BodyFlags
    {
        None = 0,
        TouchOwnGroup = 1,
        TouchImmovable = 2,
        MarkedForDelete = 4, // World.DeleteMarked removes the body
        CarriedWhole = 8,    // the hand carries the whole body, else drags the picked point
    }

    /// <summary>A call of the library reported a failure.</summary>
    public class TumbrelException : Exception
    {
        public TumbrelException(string message) : base(message) { }
    }

    public sealed class World : IDisposable
    {
        /// <summary>The flag byte every new body starts with (11).</summary>
        public const BodyFlags DefaultBodyFlags = BodyFlags.TouchOwnGroup | BodyFlags.TouchImmovable |
                                              BodyFlags.CarriedWhole;
        private static World open;

        // The live bodies in the library's list order: a new body gets the
        // id of the last one plus one (0 in an empty world).
        private readonly List<Body> bodies = new List<Body>();
        private float[] vertexScratch = new float[0];
        private bool disposed;

        /// <summary>Empties the library's world and takes it over.</summary>
        public World()
        {
            if (open != null)
                throw new InvalidOperationException("the library holds one world: dispose the open World first");
            Native.TB_Clear();
            open = this;
        }

        public void Dispose()
        {
            if (disposed) return;
            Clear();
            disposed = true;
            open = null;
        }

        /// <summary>The live bodies, in id order.</summary>
        public IReadOnlyList<Body> Bodies { get { return bodies; } }

        /// <summary>The library's count of bodies (TB_GetRigitNum).</summary>
        public int BodyCount { get { return Native.TB_GetRigitNum(); } }

        /// <summary>Frames per second, measured every 60 steps.</summary>
        public double Fps
        {
            get
            {
                double fps;
                Native.TB_GetFps(out fps);
                return fps;
            }
        }

        /// <summary>Threads for Step: 1 (the default) steps on this thread
        /// alone, 0 takes the machine's hardware threads, others are
        /// clamped to 1..64. Every count gives the same results.</summary>
        public int ThreadCount
        {
            get { return Native.TBX_GetThreadCount(); }
            set { Native.TBX_SetThreadCount(value); }
        }

        /// <summary>Adds every object of a model file (and its .joy joints)
        /// as one group, placed at position and turned by angles (degrees).
        /// Throws TumbrelException when the library made no body.</summary>
        public Body[] AddObject(string path, Vec3d position, Vec3d angles)
        {
            if (path == null) throw new ArgumentNullException("path");
            CheckOpen();
            int before = Native.TB_GetRigitNum();
            int first = bodies.Count == 0 ? 0 : bodies[bodies.Count - 1].Id + 1;
            Native.TB_AddRigitObject(path, position.X, position.Y, position.Z, angles.X, angles.Y,
                                     angles.Z);
            int added = Native.TB_GetRigitNum() - before;
            if (added <= 0)
                throw new TumbrelException("the library made no body from " + path +
                                           " (missing or malformed model file)");
            var made = new Body[added];
            for (int k = 0; k < added; ++k)
            {
                made[k] = new Body(this, first + k, DefaultBodyFlags);
                bodies.Add(made[k]);
            }
            return made;
        }

        public Body[] AddObject(string path, Vec3d position)
        {
            return AddObject(path, position, new Vec3d(0, 0, 0));
        }

        /// <summary>Advances the world by count steps.</summary>
        public void Step(int count = 1)
        {
            CheckOpen();
            for (int k = 0; k < count; ++k) Native.TB_Oparation();
        }

        /// <summary>Removes every body and joint.</summary>
        public void Clear()
        {
            Native.TB_Clear();
            foreach (Body b in bodies) b.Removed();
            bodies.Clear();
        }

        /// <summary>Removes the bodies flagged MarkedForDelete.</summary>
        public void DeleteMarked()
        {
            CheckOpen();
            Native.TB_Delete();
            bodies.RemoveAll(b =>
            {
                if ((b.FlagsSet & BodyFlags.MarkedForDelete) == 0) return false;
                b.Removed();
                return true;
            });
        }

        /// <summary>Wakes every body and turns gravity off or on again
        /// (when there is a body).</summary>
        public void ToggleGravity()
        {
            CheckOpen();
            Native.TB_SetGravitySwitch();
        }

        /// <summary>True when the sphere touches a movable body that is not
        /// the player.</summary>
        public bool SphereTouchesBody(Vec3d centre, double radius)
        {
            CheckOpen();
            return Native.TB_CheckBsphere(ref centre, radius) != 0;
        }

        /// <summary>Sets the hand: the ray from origin along yaw and pitch
        /// (degrees, as the camera's), the turn and tilt given to a carried
        /// body per step, the mode and the two switches.</summary>
        public void SetHand(Vec3d origin, double yaw, double pitch, HandMode mode, double turn = 0,
                            double tilt = 0, bool signKeep = true, bool viewTurn = false)
        {
            CheckOpen();
            Native.TB_SetRigitHand(ref origin, yaw, pitch, turn, tilt, (int)mode, signKeep ? 1 : 0,
                                   viewTurn ? 1 : 0);
        }

        /// <summary>The body the hand holds, or null.</summary>
        public Body HeldBody
        {
            get
            {
                int id;
                double distance;
                Native.TB_GetRigitHand(out id, out distance);
                return FindBody(id);
            }
        }

        /// <summary>The held point's distance along the ray (0 when nothing
        /// is held).</summary>
        public double HeldDistance
        {
            get
            {
                int id;
                double distance;
                Native.TB_GetRigitHand(out id, out distance);
                return distance;
            }
        }

        /// <summary>The live body with this id, or null.</summary>
        public Body FindBody(int id)
        {
            foreach (Body b in bodies)
                if (b.Id == id) return b;
            return null;
        }

        // The drawing buffer copied out as floats (a DrawVertex is twelve
        // 32-bit words); reused, so reading triangles allocates only when a
        // body has more of them than any before.
        internal float[] VertexScratch(int vertices)
        {
            int words = vertices * (DrawVertex.Size / sizeof(float));
            if (vertexScratch.Length < words) vertexScratch = new float[words];
            return vertexScratch;
        }

        private void CheckOpen()
        {
            if (disposed) throw new ObjectDisposedException("World");
        }
    }
}
