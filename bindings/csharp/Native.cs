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

    /// <summary>The C functions, one to one. Pointers to a TB_Vec3d are
    /// ref or out Vec3d; the drawing buffer comes back as an IntPtr.</summary>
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

        // Threads (ordinals 240-244)
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void TBX_SetThreadCount(int n);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern int TBX_GetThreadCount();
    }
}
