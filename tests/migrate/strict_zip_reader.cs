// Opens an archive as Windows' Expand-Archive does (System.IO.Compression.ZipArchive) and reads
// every entry to its end, so a size the headers disagree on fails here as it would there.
using System;
using System.IO;
using System.IO.Compression;

static class StrictZipReader {
  static int Main(string[] arguments) {
    try {
      using (var file = File.OpenRead(arguments[0]))
      using (var archive = new ZipArchive(file, ZipArchiveMode.Read)) {
        var buffer = new byte[1 << 20];
        foreach (var entry in archive.Entries) {
          long read = 0;
          using (var data = entry.Open()) {
            for (int n; (n = data.Read(buffer, 0, buffer.Length)) > 0;) read += n;
          }
          if (read != entry.Length) {
            Console.Error.WriteLine(entry.FullName + ": " + read + " bytes read of " + entry.Length);
            return 1;
          }
        }
        Console.WriteLine(archive.Entries.Count);
      }
      return 0;
    } catch (Exception e) {
      Console.Error.WriteLine(e.Message);
      return 1;
    }
  }
}
