// The C# binding's test: the scene of scene_driver.c run through
// Tumbrel.World and Tumbrel.Body, every number printed as the hex of its
// bits (stdout; the test compares it with the C program's), then the
// checks of the binding's own behaviour (stderr; exit status 1 when one
// fails).
//
// Usage: mono tumbrel-binding-test.exe MODELS_DIR [HEADER...]
// With the headers given, every function they declare must be declared in
// Tumbrel.Native; Native may declare more only where the library lacks
// them (functions of a newer library).
using System;
using System.Collections.Generic;
using System.IO;
using System.Runtime.InteropServices;
using System.Reflection;
using System.Text;
using System.Text.RegularExpressions;
using Tumbrel;

static class BindingTest
{
    static string models;
    static readonly StringBuilder output = new StringBuilder();
    static int failures;

    static void Print(string text) { output.Append(text); }

    static string Hex64(double d) { return " " + BitConverter.DoubleToInt64Bits(d).ToString("x16"); }

    static string Hex32(float f)
    {
        return " " + BitConverter.ToUInt32(BitConverter.GetBytes(f), 0).ToString("x8");
    }

    static string Hex32(uint u) { return " " + u.ToString("x8"); }

    static void Check(bool ok, string what)
    {
        if (ok) return;
        Console.Error.WriteLine("check failed: " + what);
        ++failures;
    }

    static Body[] Add(World world, string name, Vec3d position, Vec3d angles)
    {
        Body[] made = world.AddObject(Path.Combine(models, name), position, angles);
        Print("add " + name + " " + made.Length + "\n");
        return made;
    }

    static void Stat(int id, Vec3d p, Vec3d u, int rest)
    {
        Print("body " + id + Hex64(p.X) + Hex64(p.Y) + Hex64(p.Z) + Hex64(u.X) + Hex64(u.Y) + Hex64(u.Z) +
              " " + rest + "\n");
    }

    static void Dump(World world, string label)
    {
        Print("-- " + label + ": " + world.BodyCount + " bodies\n");
        foreach (Body b in world.Bodies)
        {
            Vec3d p, u;
            int rest;
            b.GetState(out p, out u, out rest);
            Stat(b.Id, p, u, rest);
            Check(b.Position.Equals(p) && b.Up.Equals(u) && b.RestCounter == rest,
                  "the properties of body " + b.Id + " agree with GetState");
        }
    }

    static void Hand(World world)
    {
        Body held = world.HeldBody;
        Print("hand " + (held == null ? -1 : held.Id) + Hex64(world.HeldDistance) + "\n");
    }

    static void SetHand(World world, double yaw, double pitch, double turn, HandMode mode)
    {
        world.SetHand(new Vec3d(0, 30, -100), yaw, pitch, mode, turn, turn * 0.25, mode != HandMode.Hold, mode == HandMode.Hold);
    }

    static void Triangles(Body b)
    {
        DrawVertex[] vertices = b.GetTriangles();
        Print("triangles " + b.Id + " " + b.TriangleCount + "\n");
        Check(vertices.Length == 3 * b.TriangleCount, "three vertices per triangle");
        foreach (DrawVertex d in vertices)
        {
            Print(Hex32(d.X) + Hex32(d.Y) + Hex32(d.Z) + Hex32(d.NX) + Hex32(d.NY) + Hex32(d.NZ) +
                  Hex32(d.Diffuse) + Hex32(d.Specular) + Hex32(d.U) + Hex32(d.V) + Hex32(d.SecondU) +
                  Hex32(d.SecondV) + "\n");
            Check(d.Diffuse == 0xFFFFFFFFu && d.Specular == 0, "vertex colours white and black");
        }
        // The span copy gives the same records.
        var copy = new DrawVertex[vertices.Length + 3];
        int written = b.CopyTriangles(copy);
        Check(written == vertices.Length, "CopyTriangles count");
        for (int k = 0; k < written; ++k)
            Check(copy[k].X == vertices[k].X && copy[k].V == vertices[k].V, "CopyTriangles vertex " + k);
    }

    static void Layout()
    {
        Print("size Vec3d " + Marshal.SizeOf(typeof(Vec3d)) + "\nsize DrawVertex " +
              Marshal.SizeOf(typeof(DrawVertex)) + "\noffset");
        foreach (string field in new[] { "X", "Y", "Z", "NX", "NY", "NZ", "Diffuse", "Specular", "U", "V",
                                         "SecondU", "SecondV" })
            Print(" " + field + " " + Marshal.OffsetOf(typeof(DrawVertex), field));
        Print("\n");
        Check(Marshal.SizeOf(typeof(Vec3d)) == 24 && Marshal.SizeOf(typeof(DrawVertex)) == DrawVertex.Size,
              "struct sizes 24 and 48");
    }

    static void Scene()
    {
        using (var world = new World())
        {
            Body box = Add(world, "cube20.mqo", new Vec3d(0, 10.1, 0), new Vec3d(0, 0, 0))[0];
            Body cube = Add(world, "cube10.mqo", new Vec3d(40, 5.1, 20), new Vec3d(0, 30, 0))[0];
            Body[] group = Add(world, "multi.mqo", new Vec3d(-60, 20, 40), new Vec3d(10, 20, 30));
            world.Step(60);
            Dump(world, "settled");
            world.ThreadCount = 4;
            Print("threads " + world.ThreadCount + "\n");

            SetHand(world, 90, -11.3, 0, HandMode.Release);
            world.Step();
            SetHand(world, 90, -11.3, 0, HandMode.Pick);
            world.Step();
            Hand(world);
            Check(world.HeldBody == box, "the hand holds the box");
            for (int k = 1; k <= 40; ++k)
            {
                double t = (double)k / 40.0;
                SetHand(world, 90 + (65 - 90) * t, -11.3 + (5 - -11.3) * t, 1, HandMode.Hold);
                world.Step();
            }
            Hand(world);
            Dump(world, "carried");

            var camera = new Vec3d(0, 60, -200);
            Print("culling");
            foreach (Body b in world.Bodies) Print(b.IsOutsideView(camera, 90, 0) ? " 1" : " 0");
            Print(box.IsOutsideView(camera, -90, 0) ? " 1\n" : " 0\n");
            Print("sphere " + (world.SphereTouchesBody(cube.Position, 5) ? 1 : 0) + " " +
                  (world.SphereTouchesBody(new Vec3d(1000, 1000, 1000), 1) ? 1 : 0) + "\n");
            foreach (Body b in world.Bodies) Triangles(b);

            cube.SetMassAndFriction(2, 0.05);
            group[1].SetGravityAndDamping(0.05, 0.99);
            group[2].AddVelocity(new Vec3d(1, 2, -0.5));
            group[2].MakePlayer();
            group[0].Flags = World.DefaultBodyFlags | BodyFlags.MarkedForDelete;
            SetHand(world, 65, 5, 0, HandMode.Release);
            world.Step(30);
            Hand(world);
            Dump(world, "released");

            world.DeleteMarked();
            Check(!group[0].IsAlive && group[1].IsAlive, "DeleteMarked removes the marked body only");
            Body small = Add(world, "cube2.mqo", new Vec3d(0, 50, 0), new Vec3d(0, 0, 0))[0];
            Check(small.Id == 5, "a new body gets the last id plus one");
            world.Step(20);
            Dump(world, "after delete");

            world.ToggleGravity();
            world.Step(10);
            Dump(world, "gravity off");
            Triangles(small);

            Vec3d up, position;
            int rest;
            Native.TB_GetRigitStat(99, out position, out up, out rest);
            Print("unknown ");
            Stat(99, position, up, rest);
            Print("unknown triangles " + Native.TB_GetRigitTnum(99) + "\n");
            Check(world.Fps >= 0, "fps");

            world.Clear();
            Print("cleared " + world.BodyCount + "\n");
            world.ThreadCount = 1;
            Check(!box.IsAlive && world.Bodies.Count == 0, "Clear removes every body");
            if (Native.Has("TBX_SaveState")) State(world);
            if (Native.Has("TBX_ConvertModelText")) Convert();
            if (Native.Has("TBX_GetRigitIds")) Extensions(world);
        }
    }

    static string Hex32s(float[] values)
    {
        var text = new StringBuilder();
        foreach (float f in values) text.Append(Hex32(f));
        return text.ToString();
    }

    static void DumpExtended(World world, string label)
    {
        Print("-- " + label + ": " + world.Bodies.Count + " bodies\n");
        foreach (Body b in world.Bodies)
        {
            Vec3d p, u, position, v;
            Quatd q;
            int rest;
            b.GetState(out p, out u, out rest);
            Stat(b.Id, p, u, rest);
            b.GetPose(out position, out q);
            v = b.Velocity;
            Print("frame" + Hex32s(b.Transform) + "\npose" + Hex64(position.X) + Hex64(position.Y) +
                  Hex64(position.Z) + Hex64(q.X) + Hex64(q.Y) + Hex64(q.Z) + Hex64(q.W) + "\nmotion" +
                  Hex64(v.X) + Hex64(v.Y) + Hex64(v.Z) + Hex64(b.Mass) + Hex64(b.Friction) + " " +
                  (int)b.Flags + "\n");
        }
    }

    static int Status(Action call)
    {
        try { call(); }
        catch (TumbrelException e) { return e.Status; }
        catch (ArgumentException) { return Native.TBX_ERROR_ARGUMENT; }
        return 0;
    }

    // The extension functions through the idiomatic layer, for each
    // section the library has; the same numbers as scene_driver.c.
    static void Extensions(World world)
    {
        float[] points = { -5, -5, 5, 5, -5, 5, -5, 5, 5, 5, 5, 5, -5, -5, -5, 5, -5, -5, -5, 5, -5, 5, 5, -5 };
        int[] triangles = { 0, 6, 2, 0, 4, 6, 1, 3, 7, 1, 7, 5, 0, 1, 5, 0, 5, 4,
                            2, 7, 3, 2, 6, 7, 0, 3, 1, 0, 2, 3, 4, 5, 7, 4, 7, 6 };
        world.Reset();
        Body[] group = world.AddObject(Path.Combine(models, "multi.mqo"), new Vec3d(0, 20, 0), new Vec3d(0, 30, 0));
        Print("ex 0 " + group[0].Id + " " + group.Length + "\n");
        Body mesh = world.AddMesh(points, triangles, new Vec3d(30, 30, 0), new Vec3d(0, 45, 0));
        Print("mesh 0 " + mesh.Id + "\n");
        byte[] text = File.ReadAllBytes(Path.Combine(models, "cube10.mqo"));
        Body[] cube = world.AddObjectText(text, new Vec3d(-30, 15, 0), new Vec3d(10, 0, 0));
        Print("text 0 " + cube[0].Id + " " + cube.Length + "\n");
        int status = Status(() => world.AddObject(Path.Combine(models, "no_such_model.mqo"), new Vec3d(0, 20, 0)));
        Print("missing " + status + " -1 0\nerror [" + world.LastError.Replace('\n', '|') + "]\nwarnings [" +
              world.LastWarnings.Replace('\n', '|') + "]\n");
        Check(world.LastError.Length > 0, "LastError names the failed add");
        int joint = world.AddJoint(JointKind.Rope, mesh, new Vec3d(30, 35, 0), cube[0], new Vec3d(-30, 20, 0), -1, 0.5);
        int joints = world.JointCount;
        var a = new Vec3d(30, 35, 0);
        var b = new Vec3d(-30, 20, 0);
        int unknown = Native.TBX_AddJoint(Native.TBX_JOINT_ROD, 99, ref a, cube[0].Id, ref b, -1, 1, 0);
        Print("joint " + joint + " " + joints + " " + unknown + "\n");
        mesh.MakePlayer();
        world.Step(40);
        DumpExtended(world, "extended");
        Print("gravity " + (world.GravityOn ? 1 : 0) + " player " + world.Player.Id + "\n");

        var origin = new Vec3d(0, 5, -150);
        var direction = new Vec3d(0, 0, 2);
        foreach (RayMask mask in new[] { RayMask.None, RayMask.SkipPlayer | RayMask.SkipAsleep })
        {
            RayHit hit;
            bool found = world.RayCast(origin, direction, 500, mask, out hit);
            Print("ray " + (found ? 1 : 0) + " " + (hit.Body == null ? -1 : hit.Body.Id) + Hex64(hit.Distance) +
                  Hex64(hit.Point.X) + Hex64(hit.Point.Y) + Hex64(hit.Point.Z) + "\n");
        }

        var place = new Vec3d(0, 40, 10);
        var angles = new Vec3d(0, 90, 45);
        int placed = Status(() => world.FindBody(0).SetPose(place, angles));
        int refused = Status(() => world.FindBody(1).SetPose(new Vec3d(0, double.NaN, 0), angles));
        Print("place " + placed + " " + Native.TBX_SetRigitPose(99, ref place, ref angles) + " " + refused + "\n");
        world.FindBody(2).Wake();
        int removed = mesh.RemoveJoints();
        Print("unjoin " + removed + " " + world.JointCount + "\n");
        world.Step(20);
        DumpExtended(world, "placed");

        world.Reset();
        Print("reset " + world.BodyCount + " " + world.JointCount + " " + (world.Player == null ? -1 : world.Player.Id) + "\n");
    }

    static void State(World world)
    {
        world.Clear();
        Add(world, "cube20.mqo", new Vec3d(0, 30, 0), new Vec3d(10, 20, 30));
        Add(world, "multi.mqo", new Vec3d(0, 10, 40), new Vec3d(0, 0, 0));
        world.Step(25);
        byte[] state = world.SaveState();
        Print("saved " + state.Length + " " + state.Length + "\n");
        ulong hash = world.StateHash;
        Body before = world.Bodies[0];
        world.Step(30);
        Dump(world, "after save");
        world.LoadState(state);
        Check(!before.IsAlive && world.Bodies.Count == 4, "a load replaces every Body object");
        Print("loaded 0\nhash " + hash.ToString("x16") + " " + world.StateHash.ToString("x16") + "\n");
        world.Step(30);
        Dump(world, "after load");
        state[0] ^= 0xFF;
        Print("refused " + Status(() => world.LoadState(state)) + "\n");
    }

    static void Convert()
    {
        byte[] text = File.ReadAllBytes(Path.Combine(models, "cube10.mqo"));
        byte[] converted = ModelConverter.Convert(text);
        int sum = 0;
        foreach (byte c in converted) sum = (sum * 31 + c) & 0xFFFFFF;
        Print("converted " + converted.Length + " " + sum.ToString("x6") + "\nreport [" +
              ModelConverter.LastReport.Replace('\n', '|') + "]\n");
        Print("not a model " + Status(() => ModelConverter.Convert(Encoding.ASCII.GetBytes("hello"))) + "\n");
    }

    // What the idiomatic layer adds: failures as exceptions, removed bodies
    // as unknown ids, one open world.
    static void Behaviour()
    {
        using (var world = new World())
        {
            bool threw = false;
            try { world.AddObject(Path.Combine(models, "no_such_model.mqo"), new Vec3d(0, 10, 0)); }
            catch (TumbrelException e) { threw = e.Message.Contains("no_such_model.mqo"); }
            Check(threw && world.BodyCount == 0 && world.Bodies.Count == 0,
                  "a missing model throws TumbrelException and adds nothing");

            threw = false;
            try { world.AddObject(null, new Vec3d(0, 0, 0)); }
            catch (ArgumentNullException) { threw = true; }
            Check(threw, "a null path throws ArgumentNullException");

            threw = false;
            try { new World(); }
            catch (InvalidOperationException) { threw = true; }
            Check(threw, "a second open World throws");

            Body a = world.AddObject(Path.Combine(models, "cube10.mqo"), new Vec3d(0, 5.1, 0))[0];
            Body b = world.AddObject(Path.Combine(models, "cube10.mqo"), new Vec3d(30, 5.1, 0))[0];
            b.Flags = BodyFlags.MarkedForDelete;
            world.DeleteMarked();
            // The next body takes b's id 1; the removed b must not reach it.
            Body c = world.AddObject(Path.Combine(models, "cube20.mqo"), new Vec3d(0, 40, 0))[0];
            Check(c.Id == 1 && b.Id == 1 && !b.IsAlive, "the id of a removed last body is given again");
            b.AddVelocity(new Vec3d(0, 50, 0));
            b.Flags = BodyFlags.MarkedForDelete;
            world.Step();
            Check(c.Position.Y < 40 && c.IsAlive, "a removed body's calls do not reach the new body");
            Check(b.Position.Equals(new Vec3d(0, 0, 0)) && b.TriangleCount == 0 && b.GetTriangles().Length == 0,
                  "a removed body reads as zeros");

            threw = false;
            try { a.CopyTriangles(new DrawVertex[35]); }
            catch (ArgumentException) { threw = true; }
            Check(threw, "CopyTriangles into too small a span throws");
            Check(a.CopyTriangles(new Span<DrawVertex>(new DrawVertex[36])) == 36, "CopyTriangles into a span");
        }
        using (var again = new World())
            Check(again.BodyCount == 0, "a new World starts empty");
    }

    static void Complete(IEnumerable<string> headers)
    {
        var declared = new SortedSet<string>();
        foreach (string header in headers)
            foreach (Match m in Regex.Matches(File.ReadAllText(header), @"TB_CALL\s+(TBX?_\w+)\s*\("))
                declared.Add(m.Groups[1].Value);
        var bound = new SortedSet<string>();
        foreach (MethodInfo method in typeof(Native).GetMethods(BindingFlags.Public | BindingFlags.Static))
            if (method.GetCustomAttributes(typeof(DllImportAttribute), false).Length > 0)
                bound.Add(method.Name);
        Check(declared.Count >= 20, "the headers declare the twenty functions");
        foreach (string name in declared)
            Check(bound.Contains(name), name + " is declared in Tumbrel.Native");
        // Declared ahead of the headers: only functions this library lacks.
        int ahead = 0;
        foreach (string name in bound)
        {
            if (declared.Contains(name)) continue;
            Check(!Native.Has(name), "Tumbrel.Native." + name + " is in a header");
            ++ahead;
        }
        Console.Error.WriteLine(bound.Count + " functions bound, " + ahead + " of them not in this library");
    }

    static int Main(string[] args)
    {
        if (args.Length < 1)
        {
            Console.Error.WriteLine("usage: tumbrel-binding-test.exe MODELS_DIR [HEADER...]");
            return 2;
        }
        models = args[0];
        if (args.Length > 1) Complete(new List<string>(args).GetRange(1, args.Length - 1));
        Layout();
        Scene();
        Behaviour();
        Console.Out.Write(output.ToString());
        Console.Error.WriteLine(failures == 0 ? "all checks passed" : failures + " checks failed");
        return failures == 0 ? 0 : 1;
    }
}
