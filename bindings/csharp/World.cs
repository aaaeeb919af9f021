// The world of the library as a C# object: bodies added from model files,
// steps, the picking hand and the world-wide queries. The library holds
// one world, so one World is open at a time; opening one and disposing it
// both empty the library's world.
using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;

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

    /// <summary>The kinds of TBX_AddJoint: a rope pulls only when
    /// stretched, a rod both ways.</summary>
    public enum JointKind
    {
        Rod = 0,
        Rope = 1,
    }

    /// <summary>Bodies a ray cast leaves out.</summary>
    [Flags]
    public enum RayMask
    {
        None = 0,
        SkipImmovable = 1,
        SkipPlayer = 2,
        SkipAsleep = 4,
    }

    /// <summary>What a ray cast hit.</summary>
    public struct RayHit
    {
        public Body Body;
        public double Distance; // from the origin
        public Vec3d Point;     // where the ray enters the body
    }

    /// <summary>A call of the library reported a failure.</summary>
    public class TumbrelException : Exception
    {
        public TumbrelException(string message, int status = 0) : base(message) { Status = status; }

        /// <summary>The TBX_ERROR_ code, or 0 where the call has none.</summary>
        public int Status { get; private set; }

        // Throws for a negative status: ArgumentException for
        // TBX_ERROR_ARGUMENT, else TumbrelException with the library's text.
        internal static void Check(int status, string what, string detail = null)
        {
            if (status >= 0) return;
            if (status == Native.TBX_ERROR_ARGUMENT)
                throw new ArgumentException(what + ": the library refused an argument (TBX_ERROR_ARGUMENT)");
            string text = what + " failed (status " + status + ")";
            if (!string.IsNullOrEmpty(detail)) text += ": " + detail.TrimEnd('\n');
            throw new TumbrelException(text, status);
        }
    }

    public sealed class World : IDisposable
    {
        /// <summary>The flag byte every new body starts with (11).</summary>
        public const BodyFlags DefaultBodyFlags = BodyFlags.TouchOwnGroup | BodyFlags.TouchImmovable |
                                              BodyFlags.CarriedWhole;
        private static World open;

        // The live bodies in the library's list order: a new body gets the
        // id of the last one plus one (0 in an empty world).
        private List<Body> bodies = new List<Body>();
        private float[] vertexScratch = new float[0];
        private bool disposed;

        /// <summary>Empties the library's world and takes it over (where the
        /// library has TBX_ResetWorld also gravity on, the hand released, no
        /// player, as a newly loaded library has them).</summary>
        public World()
        {
            if (open != null)
                throw new InvalidOperationException("the library holds one world: dispose the open World first");
            if (Native.Has("TBX_ResetWorld")) Native.TBX_ResetWorld();
            else Native.TB_Clear();
            open = this;
        }

        public void Dispose()
        {
            if (disposed) return;
            Clear();
            disposed = true;
            open = null;
        }

        /// <summary>The live bodies, in the library's list order (the order
        /// of their ids).</summary>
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
            if (Native.Has("TBX_AddRigitObjectEx"))
            {
                int firstId, count;
                int status = Native.TBX_AddRigitObjectEx(path, position.X, position.Y, position.Z, angles.X,
                                                         angles.Y, angles.Z, out firstId, out count);
                return Added("adding " + path, status, firstId, count);
            }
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

        /// <summary>Adds every object of a model file held in memory, with
        /// the bytes of its joint file when joints is not null. Throws
        /// when no body was made; when only some were, returns those and
        /// LastError says why the others were not.</summary>
        public Body[] AddObjectText(byte[] text, Vec3d position, Vec3d angles, byte[] joints = null)
        {
            if (text == null) throw new ArgumentNullException("text");
            CheckOpen();
            int firstId, count;
            int status = Native.TBX_AddRigitObjectText(text, text.Length, position.X, position.Y, position.Z,
                                                       angles.X, angles.Y, angles.Z, out firstId, out count,
                                                       joints, joints == null ? 0 : joints.Length);
            return Added("adding a model from memory", status, firstId, count);
        }

        /// <summary>One body from a triangle mesh: points are x, y, z
        /// triples, triangles corner index triples (z is negated as the
        /// model reader negates it).</summary>
        public Body AddMesh(float[] points, int[] triangles, Vec3d position, Vec3d angles)
        {
            if (points == null) throw new ArgumentNullException("points");
            if (triangles == null) throw new ArgumentNullException("triangles");
            CheckOpen();
            int firstId;
            int status = Native.TBX_AddRigitMesh(points, points.Length / 3, triangles, triangles.Length / 3,
                                                 position.X, position.Y, position.Z, angles.X, angles.Y,
                                                 angles.Z, out firstId);
            return Added("adding a mesh", status, firstId, firstId >= 0 ? 1 : 0)[0];
        }

        private Body[] Added(string what, int status, int firstId, int count)
        {
            Sync(false);
            if (count <= 0)
            {
                TumbrelException.Check(status < 0 ? status : Native.TBX_ERROR_REJECTED, what, LastError);
            }
            var made = new Body[count];
            for (int k = 0; k < count; ++k) made[k] = FindBody(firstId + k);
            return made;
        }

        /// <summary>Why the last add did not make every body (one line per
        /// object left out); empty when it made them all.</summary>
        public string LastError
        {
            get
            {
                IntPtr text = Native.TBX_GetLastError();
                return text == IntPtr.Zero ? "" : Marshal.PtrToStringAnsi(text);
            }
        }

        /// <summary>The reader's warnings of the last add (suspicious
        /// content that still made its body), one a line; empty when none.</summary>
        public string LastWarnings
        {
            get
            {
                IntPtr text = Native.TBX_GetLastWarnings();
                return text == IntPtr.Zero ? "" : Marshal.PtrToStringAnsi(text);
            }
        }

        /// <summary>True while gravity is on.</summary>
        public bool GravityOn { get { return Native.TBX_GetGravitySwitch() != 0; } }

        /// <summary>The player body, or null.</summary>
        public Body Player { get { return FindBody(Native.TBX_GetRigitPlayer()); } }

        /// <summary>Joints in the list, from joint files and AddJoint.</summary>
        public int JointCount { get { return Native.TBX_GetJointNum(); } }

        /// <summary>A joint between world points on two bodies as they
        /// stand (a == b pins the body's anchorA to the world point
        /// anchorB); restLength below 0 takes the present distance.
        /// Returns the joint's index.</summary>
        public int AddJoint(JointKind kind, Body a, Vec3d anchorA, Body b, Vec3d anchorB,
                            double restLength = -1, double stiffness = 1, bool motor = false)
        {
            if (a == null) throw new ArgumentNullException("a");
            if (b == null) throw new ArgumentNullException("b");
            CheckOpen();
            int index = Native.TBX_AddJoint((int)kind, a.LiveId, ref anchorA, b.LiveId, ref anchorB,
                                            restLength, stiffness, motor ? 1 : 0);
            TumbrelException.Check(index, "adding a joint");
            return index;
        }

        /// <summary>The nearest body the ray from origin along direction
        /// crosses within maxDistance; false when none.</summary>
        public bool RayCast(Vec3d origin, Vec3d direction, double maxDistance, RayMask mask, out RayHit hit)
        {
            int id;
            double distance;
            Vec3d point;
            int status = Native.TBX_RayCast(ref origin, ref direction, maxDistance, (int)mask, out id,
                                            out distance, out point);
            TumbrelException.Check(status, "ray cast");
            hit = new RayHit { Body = status == 1 ? FindBody(id) : null, Distance = distance, Point = point };
            return status == 1;
        }

        /// <summary>The world as a freshly loaded library has it (the
        /// thread count is kept).</summary>
        public void Reset()
        {
            CheckOpen();
            Native.TBX_ResetWorld();
            Sync(true);
        }

        /// <summary>The world's state as bytes, the same on every target.</summary>
        public byte[] SaveState()
        {
            int size = Native.TBX_SaveState(null, 0);
            TumbrelException.Check(size, "saving the state");
            var state = new byte[size];
            TumbrelException.Check(Native.TBX_SaveState(state, size), "saving the state");
            return state;
        }

        /// <summary>Replaces the world by a saved one; every Body object
        /// of before is removed and Bodies lists the loaded ones.</summary>
        public void LoadState(byte[] state)
        {
            if (state == null) throw new ArgumentNullException("state");
            CheckOpen();
            TumbrelException.Check(Native.TBX_LoadState(state, state.Length), "loading the state");
            Sync(true);
        }

        /// <summary>The 64-bit hash of the world's state.</summary>
        public ulong StateHash
        {
            get
            {
                var halves = new uint[2];
                Native.TBX_StateHash(halves);
                return ((ulong)halves[1] << 32) | halves[0];
            }
        }

        // When the library lists its ids, the world's list is read from it
        // after every change: bodies kept keep their objects, new ids get
        // new ones. replaced: every old object is removed (load, reset);
        // a library without the id list is then asked id by id.
        private void Sync(bool replaced)
        {
            int[] ids;
            int count;
            if (Native.Has("TBX_GetRigitIds"))
            {
                count = Native.TBX_GetRigitIds(null, 0);
                ids = new int[Math.Max(count, 0)];
                count = Math.Min(Native.TBX_GetRigitIds(ids, ids.Length), ids.Length);
            }
            else if (replaced)
            {
                ids = ProbeIds();
                count = ids.Length;
            }
            else
            {
                return;
            }
            var old = new Dictionary<int, Body>();
            foreach (Body b in bodies)
            {
                if (replaced) b.Removed();
                else old[b.Id] = b;
            }
            var now = new List<Body>(count);
            for (int k = 0; k < count; ++k)
            {
                Body b;
                if (old.TryGetValue(ids[k], out b)) old.Remove(ids[k]);
                else b = new Body(this, ids[k], Native.Has("TBX_GetRigitFlag")
                                                    ? (BodyFlags)Native.TBX_GetRigitFlag(ids[k])
                                                    : DefaultBodyFlags);
                now.Add(b);
            }
            foreach (Body gone in old.Values) gone.Removed();
            bodies = now;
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
            if (Native.Has("TBX_GetRigitIds"))
            {
                Sync(false);
                return;
            }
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

        // The live ids without TBX_GetRigitIds: every body has triangles,
        // so the ids with a triangle count, from 0 up, until the library's
        // count is reached.
        private static int[] ProbeIds()
        {
            int wanted = Native.TB_GetRigitNum();
            var found = new List<int>(wanted);
            for (int id = 0; found.Count < wanted && id < (1 << 24); ++id)
                if (Native.TB_GetRigitTnum(id) > 0) found.Add(id);
            return found.ToArray();
        }

        private void CheckOpen()
        {
            if (disposed) throw new ObjectDisposedException("World");
        }
    }
}
