// The C functions of tumbrel.h (and, as they land, tumbrel_ext.h) as they
// are, for hosts that want the plain calls. Tumbrel.World and Tumbrel.Body
// in World.cs and Body.cs are the idiomatic layer over these.
//
// Calling convention: CallingConvention.Winapi is the platform's default
// convention, which is what TB_CALL in tumbrel.h gives: stdcall on 32-bit
// Windows (the DLL's functions remove their own arguments), cdecl on
// 32-bit Linux, and the one convention of every 64-bit platform. The
// runtime picks it when the call is first made, so one compiled assembly
// serves every platform and bitness; no conditional symbol is needed.
// Tumbrel.dll exports the plain undecorated names, so the entry points are
// the C names on Windows too.
//
// Library name: "tumbrel" finds Tumbrel.dll on Windows, libtumbrel.so on
// Linux and Android, libtumbrel.dylib on macOS.
using System;
using System.Runtime.InteropServices;

namespace Tumbrel
{
    /// <summary>Three doubles x, y, z (TB_Vec3d, 24 bytes).</summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct Vec3d : IEquatable<Vec3d>
    {
        public double X;
        public double Y;
        public double Z;

        public Vec3d(double x, double y, double z)
        {
            X = x;
            Y = y;
            Z = z;
        }

        // Equal when every component has the same bits (so -0 differs
        // from 0 and a NaN equals itself): the comparison of exact results.
        public bool Equals(Vec3d other)
        {
            return BitConverter.DoubleToInt64Bits(X) == BitConverter.DoubleToInt64Bits(other.X) &&
                   BitConverter.DoubleToInt64Bits(Y) == BitConverter.DoubleToInt64Bits(other.Y) &&
                   BitConverter.DoubleToInt64Bits(Z) == BitConverter.DoubleToInt64Bits(other.Z);
        }

        public override bool Equals(object obj) { return obj is Vec3d && Equals((Vec3d)obj); }
        public override int GetHashCode() { return X.GetHashCode() ^ (Y.GetHashCode() * 31) ^ (Z.GetHashCode() * 961); }
        public override string ToString() { return "(" + X + ", " + Y + ", " + Z + ")"; }
    }

    /// <summary>A unit quaternion x, y, z, w (double[4]).</summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct Quatd
    {
        public double X;
        public double Y;
        public double Z;
        public double W;
    }

    /// <summary>One vertex of a body's drawing buffer (TB_DrawVertex, 48
    /// bytes): three per triangle, world position, flat normal, colours
    /// and texture coordinates.</summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct DrawVertex
    {
        public float X, Y, Z;     // world position
        public float NX, NY, NZ;  // flat triangle normal
        public uint Diffuse;      // bytes 255, 255, 255, 255
        public uint Specular;     // bytes 0, 0, 0, 0
        public float U, V;        // texture coordinates from the model
        public float SecondU, SecondV; // always 0

        public const int Size = 48;
    }

    /// <summary>The C functions, one to one. Pointers to a TB_Vec3d or a
    /// double[3] are ref or out Vec3d (the same three doubles), a
    /// quaternion double[4] is a Quatd, other arrays are arrays; the drawing
    /// buffer and the error text come back as an IntPtr.</summary>
    public static class Native
    {
        public const string Library = "tumbrel";
        private const CallingConvention Convention = CallingConvention.Winapi;

        // ---- tumbrel.h: the twenty functions ---------------------------

        [DllImport(Library, CallingConvention = Convention)]
        public static extern void TB_GetFps(out double fps);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern void TB_RigitEnd();

        [DllImport(Library, CallingConvention = Convention, CharSet = CharSet.Ansi, BestFitMapping = false)]
        public static extern void TB_AddRigitObject([MarshalAs(UnmanagedType.LPStr)] string path,
                                                    double x, double y, double z,
                                                    double ax, double ay, double az);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern void TB_Clear();

        [DllImport(Library, CallingConvention = Convention)]
        public static extern void TB_Delete();

        [DllImport(Library, CallingConvention = Convention)]
        public static extern void TB_Oparation();

        [DllImport(Library, CallingConvention = Convention)]
        public static extern int TB_CheckCulling(int id, ref Vec3d camera, double yaw, double pitch);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern int TB_CheckBsphere(ref Vec3d centre, double radius);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern int TB_GetRigitNum();

        [DllImport(Library, CallingConvention = Convention)]
        public static extern IntPtr TB_GetRigitPoly(int id);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern int TB_GetRigitTnum(int id);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern void TB_GetRigitStat(int id, out Vec3d position, out Vec3d up, out int rest);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern void TB_GetRigitHand(out int id, out double distance);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern void TB_SetRigitHand(ref Vec3d origin, double yaw, double pitch,
                                                  double turn, double tilt, int mode, int signKeep,
                                                  int viewTurn);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern void TB_SetGravitySwitch();

        [DllImport(Library, CallingConvention = Convention)]
        public static extern void TB_SetRigit_m_and_f(int id, double mass, double friction);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern void TB_SetRigitPlayer(int id);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern void TB_SetRigitFlag(int id, int flag);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern void TB_SetRigitGraDam(int id, double gravity, double damping);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern void TB_SetRigitAddSpd(int id, ref Vec3d delta);

        // ---- tumbrel_ext.h: the TBX_ functions --------------------------
        // One block per section of the header, declared the same way
        // (Winapi, plain C types; double[3] as double[], int* as out int).
        // A library older than a function throws EntryPointNotFoundException
        // when it is first called.

        // Bodies, ids, joints, ray casts, errors, settings (ordinals 200-229)
        public const int TBX_OK = 0;
        public const int TBX_ERROR_ARGUMENT = -1;
        public const int TBX_ERROR_UNKNOWN_ID = -10;
        public const int TBX_ERROR_REJECTED = -11;
        public const int TBX_ERROR_NO_MODEL = -12;
        public const int TBX_JOINT_ROD = 0;
        public const int TBX_JOINT_ROPE = 1;
        public const int TBX_RAY_SKIP_IMMOVABLE = 1;
        public const int TBX_RAY_SKIP_PLAYER = 2;
        public const int TBX_RAY_SKIP_ASLEEP = 4;

        [DllImport(Library, CallingConvention = Convention)]
        public static extern void TBX_GetRigitTransform(int id, [Out] float[] m);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern void TBX_GetRigitPose(int id, out Vec3d position, out Quatd quaternion);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern int TBX_AddRigitMesh(float[] points, int pointCount, int[] triangles,
                                                  int triangleCount, double x, double y, double z,
                                                  double ax, double ay, double az, out int firstId);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern int TBX_AddRigitObjectText(byte[] text, int length, double x, double y,
                                                        double z, double ax, double ay, double az,
                                                        out int firstId, out int count, byte[] joints,
                                                        int jointsLength);

        [DllImport(Library, CallingConvention = Convention, CharSet = CharSet.Ansi, BestFitMapping = false)]
        public static extern int TBX_AddRigitObjectEx([MarshalAs(UnmanagedType.LPStr)] string path,
                                                      double x, double y, double z, double ax,
                                                      double ay, double az, out int firstId,
                                                      out int count);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern void TBX_WakeRigit(int id);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern int TBX_SetRigitPose(int id, ref Vec3d position, ref Vec3d angles);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern void TBX_GetRigitVelocity(int id, out Vec3d velocity);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern int TBX_AddJoint(int kind, int idA, ref Vec3d anchorA, int idB,
                                              ref Vec3d anchorB, double restLength, double stiffness,
                                              int motor);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern int TBX_RemoveJointsOf(int id);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern int TBX_GetJointNum();

        [DllImport(Library, CallingConvention = Convention)]
        public static extern int TBX_RayCast(ref Vec3d origin, ref Vec3d direction, double maxDistance,
                                             int mask, out int id, out double distance, out Vec3d point);

        // A zero-terminated string owned by the library: read it with
        // Marshal.PtrToStringAnsi before the next add.
        [DllImport(Library, CallingConvention = Convention)]
        public static extern IntPtr TBX_GetLastError();

        [DllImport(Library, CallingConvention = Convention)]
        public static extern IntPtr TBX_GetLastWarnings();

        [DllImport(Library, CallingConvention = Convention)]
        public static extern int TBX_GetGravitySwitch();

        [DllImport(Library, CallingConvention = Convention)]
        public static extern int TBX_GetRigitFlag(int id);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern void TBX_GetRigitMass(int id, out double mass, out double friction);

        // ids may be null (capacity is then ignored): returns the count.
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int TBX_GetRigitIds([Out] int[] ids, int capacity);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern int TBX_GetRigitPlayer();

        [DllImport(Library, CallingConvention = Convention)]
        public static extern void TBX_ResetWorld();

        // World state: save, load, hash (ordinals 230-239)
        public const int TBX_ERROR_STATE_TRUNCATED = -30;
        public const int TBX_ERROR_STATE_MAGIC = -31;
        public const int TBX_ERROR_STATE_VERSION = -32;
        public const int TBX_ERROR_STATE_SIZE = -33;
        public const int TBX_ERROR_STATE_CHECKSUM = -34;
        public const int TBX_ERROR_STATE_LAYOUT = -35;
        public const int TBX_ERROR_STATE_VALUE = -36;
        public const int TBX_ERROR_STATE_MEMORY = -37;

        // buffer may be null with capacity 0: returns the size.
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int TBX_SaveState([Out] byte[] buffer, int capacity);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern int TBX_LoadState(byte[] buffer, int size);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern void TBX_StateHash([Out] uint[] hash);

        // Threads (ordinals 240-244)
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void TBX_SetThreadCount(int n);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern int TBX_GetThreadCount();

        // Model conversion (ordinals 245-249)
        public const int TBX_ERROR_CONVERT_NO_OBJECT = -245;
        public const int TBX_ERROR_CONVERT_TOO_LARGE = -246;
        public const int TBX_ERROR_CONVERT_FAILED = -247;
        public const int TBX_CONVERT_KEEP_FACES = 1;

        // output may be null with capacity 0: returns the size.
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int TBX_ConvertModelText(byte[] text, int length, [Out] byte[] output,
                                                      int capacity);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern int TBX_ConvertModelTextWith(byte[] text, int length, int options,
                                                          [Out] byte[] output, int capacity);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern int TBX_ConvertModelReport([Out] byte[] output, int capacity);

        private static readonly System.Collections.Generic.Dictionary<string, bool> present =
            new System.Collections.Generic.Dictionary<string, bool>();

        /// <summary>True when the loaded library exports the function
        /// (an older library lacks the newer TBX_ functions).</summary>
        public static bool Has(string name)
        {
            bool known;
            if (present.TryGetValue(name, out known)) return known;
            System.Reflection.MethodInfo method = typeof(Native).GetMethod(name);
            known = false;
            if (method != null)
            {
                try
                {
                    Marshal.Prelink(method);
                    known = true;
                }
                catch (EntryPointNotFoundException)
                {
                }
            }
            present[name] = known;
            return known;
        }
    }
}
