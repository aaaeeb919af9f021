// Model files as modellers' tools save them, converted into the layout
// the library reads (TBX_ConvertModelText): a thin wrapper that sizes the
// result and fetches it.
using System;
using System.Text;

namespace Tumbrel
{
    public static class ModelConverter
    {
        /// <summary>The converted file's bytes. keepFaces copies every
        /// object the library already accepts byte for byte. Throws
        /// TumbrelException when no object can be made.</summary>
        public static byte[] Convert(byte[] text, bool keepFaces = false)
        {
            if (text == null) throw new ArgumentNullException("text");
            int options = keepFaces ? Native.TBX_CONVERT_KEEP_FACES : 0;
            int size = Native.TBX_ConvertModelTextWith(text, text.Length, options, null, 0);
            TumbrelException.Check(size, "converting a model");
            var output = new byte[size];
            TumbrelException.Check(Native.TBX_ConvertModelTextWith(text, text.Length, options, output, size),
                                   "converting a model");
            return output;
        }

        /// <summary>What the last conversion changed, one line per object.</summary>
        public static string LastReport
        {
            get
            {
                int size = Native.TBX_ConvertModelReport(null, 0);
                if (size <= 1) return "";
                var text = new byte[size];
                Native.TBX_ConvertModelReport(text, size);
                return Encoding.UTF8.GetString(text, 0, size - 1);
            }
        }
    }
}
