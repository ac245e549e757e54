// QR-code image: the BMP sizes, the header fields and pixels read back by an independent reader,
// decoding the picture with zbarimg (when installed), and the failure paths that empty the object.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FileTestSupport.h"
#include "TZeltaDebug.h"
#include "TZeltaQRCode.h"
#include "LogCapture.h"

namespace fs = std::filesystem;

namespace {

// Reads a little-endian 16-bit value, low byte first; for example the bytes 0x36 0x00 give 54.
uint32_t U16(const uint8_t* at) { return at[0] | (at[1] << 8); }
// Reads a little-endian 32-bit value. Each byte is widened to uint32_t before it is shifted, so
// at[3] << 24 is done in unsigned arithmetic and never in a signed int.
uint32_t U32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) | (static_cast<uint32_t>(at[2]) << 16) |
         (static_cast<uint32_t>(at[3]) << 24);
}

// A reader written from the BMP format alone, not from the writer.
struct Bmp {
  // Valid stays false when ReadBmp rejects the input. Every other field then keeps its default,
  // and Bytes stays empty.
  bool Valid = false;
  uint32_t FileSize = 0, Offset = 0, HeaderSize = 0, Compression = 0, SizeImage = 0, ClrUsed = 0, ClrImportant = 0;
  // Reserved1, Reserved2, XPels and YPels start at 1 rather than 0, so a header that was never
  // read cannot pass the header test, which expects 0 in those fields.
  uint32_t Reserved1 = 1, Reserved2 = 1, Planes = 0, BitCount = 0;
  // Width and Height are signed. A negative Height marks rows stored top row first.
  int32_t Width = 0, Height = 0, XPels = 1, YPels = 1;
  // RowBytes is not read from the header. ReadBmp computes it as the padded length of one stored
  // row of 24-bit pixels.
  uint32_t RowBytes = 0;
  std::vector<uint8_t> Bytes;
  // Returns the address of a pixel's first byte, which is blue in BMP's blue-green-red order. Rows
  // count from the first stored row. There is no bounds check, so row and column must lie inside
  // the picture.
  const uint8_t* Pixel(uint32_t row, uint32_t column) const {
    return Bytes.data() + Offset + static_cast<size_t>(RowBytes) * row + 3u * column;
  }
};

// Parses the 14-byte file header and the 40-byte info header at their fixed offsets, 54 bytes in
// all. The whole input is copied so that Pixel can address the pixel rows later.
Bmp ReadBmp(const uint8_t* data, size_t length) {
  Bmp bmp;
  // Input shorter than both headers, or without the "BM" signature, returns the default, invalid
  // Bmp.
  if (length < 54 || data[0] != 'B' || data[1] != 'M') return bmp;
  bmp.Bytes.assign(data, data + length);
  bmp.FileSize = U32(data + 2);
  bmp.Reserved1 = U16(data + 6);
  bmp.Reserved2 = U16(data + 8);
  bmp.Offset = U32(data + 10);
  bmp.HeaderSize = U32(data + 14);
  bmp.Width = static_cast<int32_t>(U32(data + 18));
  bmp.Height = static_cast<int32_t>(U32(data + 22));
  bmp.Planes = U16(data + 26);
  bmp.BitCount = U16(data + 28);
  bmp.Compression = U32(data + 30);
  bmp.SizeImage = U32(data + 34);
  bmp.XPels = static_cast<int32_t>(U32(data + 38));
  bmp.YPels = static_cast<int32_t>(U32(data + 42));
  bmp.ClrUsed = U32(data + 46);
  bmp.ClrImportant = U32(data + 50);
  // Each row holds Width*24 bits, rounded up to a multiple of 32 bits and counted in bytes. Width
  // 25 gives (600+31)/32 = 19 words, which is 76 bytes. Width 100 gives 2431/32 = 75 words, which
  // is 300 bytes with no padding.
  bmp.RowBytes = ((bmp.Width * 24 + 31) / 32) * 4;
  bmp.Valid = true;
  return bmp;
}

// Reads the object's BMP buffer, using Count() as its length in bytes.
Bmp ReadBmp(const TZeltaQRCode& code) { return ReadBmp(code.ValueBMP.FileData, code.ValueBMP.Count()); }

// Module matrix read from the picture: each module's block must be one colour, dark or white.
std::vector<std::vector<bool>> ReadModules(const Bmp& bmp, uint32_t prescaler, uint8_t darkBlue,
                                           std::string* problem) {
  // The symbol is square, so Width alone gives the side. Height is negative for this picture and
  // is not used.
  uint32_t side = static_cast<uint32_t>(bmp.Width);
  // Each module is a prescaler × prescaler block of pixels; for example, 100 pixels / 4 gives 25
  // modules.
  uint32_t modules = side / prescaler;
  std::vector<std::vector<bool>> matrix(modules, std::vector<bool>(modules, false));
  for (uint32_t r = 0; r < side; ++r) {
    for (uint32_t c = 0; c < side; ++c) {
      const uint8_t* p = bmp.Pixel(r, c);
      // Pixels are stored blue first: white is 0xFF in all three bytes, and dark must be exactly
      // (darkBlue, 0, 0).
      bool white = p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF;
      bool dark = p[0] == darkBlue && p[1] == 0 && p[2] == 0;
      // Any other colour stops the scan, returns an empty matrix and leaves the reason in
      // *problem.
      if (!white && !dark) {
        *problem = "pixel " + std::to_string(r) + "," + std::to_string(c) + " is neither white nor dark";
        return {};
      }
      // A proxy reference into vector<bool>, so assigning through it writes the matrix entry.
      std::vector<bool>::reference module = matrix[r / prescaler][c / prescaler];
      // The block's top-left pixel sets the module. Rows run top down and columns left to right,
      // so that pixel is always visited before the rest of its block, and every later pixel of the
      // block must agree with it.
      if (r % prescaler == 0 && c % prescaler == 0) {
        module = dark;
      } else if (static_cast<bool>(module) != dark) {
        *problem = "module block at pixel " + std::to_string(r) + "," + std::to_string(c) + " is not uniform";
        return {};
      }
    }
  }
  return matrix;
}

// Looks for an executable file called name in each PATH entry. When PATH is unset, it searches
// /usr/bin and /bin.
bool HaveProgram(const char* name) {
  const char* path = getenv("PATH");
  std::string list = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  // The <= lets the last entry be tried too. A trailing ':' leaves an empty entry, which is tried
  // as "/name".
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::string candidate = list.substr(start, end - start) + "/" + name;
    // X_OK asks whether the file may be executed, so a file that is present but not executable is
    // skipped.
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// Runs a program (no shell) and returns its standard output; *status gets its exit code.
std::string RunProgram(const std::vector<std::string>& arguments, int* status) {
  // The pipe carries the child's standard output to the parent.
  int pipeFds[2];
  // If the pipe cannot be made, the function returns "" and leaves *status untouched; the callers
  // preset it to -1.
  if (pipe(pipeFds) != 0) return "";
  pid_t pid = fork();
  if (pid == 0) {
    // In the child: standard output goes to the pipe's write end, and standard error goes to
    // /dev/null so that the program's messages stay out of the text returned.
    dup2(pipeFds[1], 1);
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 2);
    close(pipeFds[0]);
    std::vector<char*> argv;
    // The argv pointers point into the arguments strings, which outlive the exec call. execvp
    // searches PATH for argv[0].
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only when exec fails. _exit skips the exit handlers the child inherited from the
    // test process, and 127 is the shell's usual code for a command that could not run.
    _exit(127);
  }
  // The parent closes its copy of the write end. Otherwise read would never see end-of-file after
  // the child exits.
  close(pipeFds[1]);
  std::string output;
  char buffer[4096];
  ssize_t got;
  // Reads until end-of-file or an error. An interrupted read (EINTR) is retried without appending
  // anything.
  while ((got = read(pipeFds[0], buffer, sizeof(buffer))) > 0 || (got < 0 && errno == EINTR)) {
    if (got > 0) output.append(buffer, static_cast<size_t>(got));
  }
  close(pipeFds[0]);
  int raw = 0;
  // Reaps the child. A normal exit yields its exit code; a death by signal yields -1.
  waitpid(pid, &raw, 0);
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return output;
}

// The fixture inherits root, the folder under which the PGM files are written.
class TZeltaQRCodeTest : public filetest::ScratchFolderTest {
 protected:
  // The modules as a greyscale picture with the quiet zone a reader needs (the BMP has none).
  std::string WritePgm(const std::vector<std::vector<bool>>& matrix, const char* name) {
    // Adds a quiet zone of 4 modules on each side and draws each module as a 4×4 pixel block. For
    // 25 modules the side is (25+8)*4 = 132 pixels.
    const size_t quiet = 4, scale = 4;
    size_t side = (matrix.size() + 2 * quiet) * scale;
    std::string path = (root / name).string();
    std::ofstream out(path, std::ios::binary);
    // Binary greyscale PGM: "P5", the width and height, and a maximum value of 255, followed by
    // one byte per pixel, top row first.
    out << "P5\n" << side << " " << side << "\n255\n";
    for (size_t r = 0; r < side; ++r) {
      for (size_t c = 0; c < side; ++c) {
        size_t mr = r / scale, mc = c / scale;
        // mr >= quiet is tested before mr - quiet, so the unsigned subtraction cannot wrap.
        // Anything outside the matrix is white.
        bool dark = mr >= quiet && mc >= quiet && mr - quiet < matrix.size() && mc - quiet < matrix.size() &&
                    matrix[mr - quiet][mc - quiet];
        out.put(static_cast<char>(dark ? 0 : 255));
      }
    }
    return path;
  }
};

}  // namespace

// ---- sizes -------------------------------------------------------------------------------------

struct SizeCase {
  // The case name printed with each failure.
  const char* name;
  // modules is the symbol side in modules; prescaler is pixels per module.
  uint64_t modules, prescaler;
  // Whether TZeltaQRCode_BMPSize should succeed. When it is false, the expected sizes are not
  // checked.
  bool ok;
  // width is the picture side in pixels, rowBytes is one padded row, and fileSize is 54 + rowBytes
  // * width.
  uint64_t width, rowBytes, fileSize;
};

// Worked values: 25×4 = 100 pixels, 300-byte rows, 54 + 30000 = 30054 bytes. 63 pixels need 189
// bytes, padded to 192. 177×1000 = 177000 pixels gives 531000-byte rows and about 9.4e10 bytes,
// past 32 bits. 177 × 2^60 does not fit in 64 bits.
TEST(TZeltaQRCodeSize, BmpSizesTable) {
  const SizeCase cases[] = {
      {"version2_default_scale_no_padding", 25, 4, true, 100, 300, 30054},
      {"scale1_one_padding_byte", 25, 1, true, 25, 76, 54 + 76 * 25},
      {"scale3_padding_to_multiple_of_4", 21, 3, true, 63, 192, 54 + 192 * 63},
      {"largest_symbol", 177, 4, true, 708, 2124, 54 + 2124 * 708},
      {"zero_prescaler", 25, 0, false, 0, 0, 0},
      {"zero_modules", 0, 4, false, 0, 0, 0},
      {"file_past_32_bits", 177, 1000, false, 0, 0, 0},
      {"width_overflow", 177, 1ull << 60, false, 0, 0, 0},
  };
  for (const SizeCase& c : cases) {
    TZeltaQRCodeBMPSize size{};
    // The returned bool must match ok; a mismatch stops the whole table.
    ASSERT_EQ(TZeltaQRCode_BMPSize(c.modules, c.prescaler, &size), c.ok) << c.name;
    if (!c.ok) continue;
    EXPECT_EQ(size.Width, c.width) << c.name;
    EXPECT_EQ(size.RowBytes, c.rowBytes) << c.name;
    EXPECT_EQ(size.FileSize, c.fileSize) << c.name;
  }
}

// ---- the picture --------------------------------------------------------------------------------

TEST_F(TZeltaQRCodeTest, DefaultsGiveVersion2PictureWithExactHeader) {
  TZeltaQRCode code;
  // Defaults: version 2, 4 pixels per module, colour 0, and no symbol or picture until a value is
  // set.
  EXPECT_EQ(code.CodeVersion, 2u);
  EXPECT_EQ(code.PrescalerBMP, 4u);
  EXPECT_EQ(code.ColorRGB, 0u);
  EXPECT_EQ(code.QRData, nullptr);
  EXPECT_EQ(code.ValueBMP.Count(), 0u);

  // The short text fits version 2, so the symbol is 17 + 4×2 = 25 modules wide.
  ASSERT_TRUE(code.SetValue("TOKORA-1"));
  ASSERT_NE(code.QRData, nullptr);
  EXPECT_EQ(code.QRData->width, 25);
  EXPECT_STREQ(code.Value.Text(), "TOKORA-1");
  // 54 header bytes plus 100 rows of 300 bytes.
  ASSERT_EQ(code.ValueBMP.Count(), 30054u);

  Bmp bmp = ReadBmp(code);
  ASSERT_TRUE(bmp.Valid);
  // The expected header values, named as the BMP fields. int64_t holds both the unsigned and the
  // signed fields without loss.
  struct Field {
    const char* name;
    int64_t actual, expected;
  } fields[] = {
      {"bfSize", bmp.FileSize, 30054}, {"bfReserved1", bmp.Reserved1, 0}, {"bfReserved2", bmp.Reserved2, 0},
      {"bfOffBits", bmp.Offset, 54},   {"biSize", bmp.HeaderSize, 40},    {"biWidth", bmp.Width, 100},
      {"biHeight", bmp.Height, -100},  {"biPlanes", bmp.Planes, 1},       {"biBitCount", bmp.BitCount, 24},
      {"biCompression", bmp.Compression, 0}, {"biSizeImage", bmp.SizeImage, 0}, {"biXPelsPerMeter", bmp.XPels, 0},
      {"biYPelsPerMeter", bmp.YPels, 0}, {"biClrUsed", bmp.ClrUsed, 0},   {"biClrImportant", bmp.ClrImportant, 0},
  };
  for (const Field& f : fields) EXPECT_EQ(f.actual, f.expected) << f.name;
  EXPECT_EQ(bmp.RowBytes, 300u);
  // The file ends exactly after the last pixel row, with no trailing bytes.
  EXPECT_EQ(bmp.Offset + static_cast<uint64_t>(bmp.RowBytes) * 100, code.ValueBMP.Count());
}

TEST_F(TZeltaQRCodeTest, ModulesFillThePictureTopRowFirstWithoutQuietZone) {
  TZeltaQRCode code;
  ASSERT_TRUE(code.SetValue("edge to edge"));
  Bmp bmp = ReadBmp(code);
  std::string problem;
  // Prescaler 4 and colour 0 make dark modules pure black.
  auto matrix = ReadModules(bmp, 4, 0x00, &problem);
  ASSERT_EQ(problem, "");
  // 25 modules across 100 pixels means the symbol starts at pixel 0, so the picture has no quiet
  // zone.
  ASSERT_EQ(matrix.size(), 25u);
  // Finder patterns sit in the top-left, top-right and bottom-left corners (never bottom-right),
  // which also proves the rows run top to bottom.
  auto finderAt = [&](size_t row, size_t column) {
    // A finder is 7×7 modules: a dark outer ring, a white ring, and a dark 3×3 core.
    for (size_t i = 0; i < 7; ++i) {
      for (size_t j = 0; j < 7; ++j) {
        bool ring = i == 0 || i == 6 || j == 0 || j == 6;
        bool core = i >= 2 && i <= 4 && j >= 2 && j <= 4;
        if (matrix[row + i][column + j] != (ring || core)) return false;
      }
    }
    return true;
  };
  EXPECT_TRUE(finderAt(0, 0));
  // A 25-module side puts the far finders at 25 − 7 = 18.
  EXPECT_TRUE(finderAt(0, 18));
  EXPECT_TRUE(finderAt(18, 0));
  EXPECT_FALSE(finderAt(18, 18));
}

TEST_F(TZeltaQRCodeTest, ScaleOneRowsArePaddedWithWhite) {
  TZeltaQRCode code;
  // Version 2, one pixel per module, colour 0.
  code.Config(2, 1, 0);
  ASSERT_TRUE(code.SetValue("pad"));
  // 25 pixels × 3 bytes = 75 bytes, padded to 76, over 25 rows.
  ASSERT_EQ(code.ValueBMP.Count(), 54u + 76u * 25u);
  Bmp bmp = ReadBmp(code);
  EXPECT_EQ(bmp.Width, 25);
  EXPECT_EQ(bmp.Height, -25);
  for (uint32_t row = 0; row < 25; ++row) {
    // Byte 75 of each row is its single padding byte, which must be white.
    EXPECT_EQ(bmp.Bytes[54 + 76 * row + 75], 0xFF) << "padding of row " << row;
  }
  std::string problem;
  // ReadModules reads only the first 75 bytes of each row, so the padding is never taken as a
  // pixel.
  ReadModules(bmp, 1, 0x00, &problem);
  EXPECT_EQ(problem, "");
}

TEST_F(TZeltaQRCodeTest, DarkModulesUseOnlyTheLowByteOfTheColourAsBlue) {
  TZeltaQRCode code;
  // Three pixels per module and the colour 0x123456AB, of which only 0xAB should reach the dark
  // pixels, as blue with green and red zero.
  code.Config(2, 3, 0x123456ABu);
  ASSERT_TRUE(code.SetValue("colour"));
  Bmp bmp = ReadBmp(code);
  // 25 modules × 3 pixels.
  ASSERT_EQ(bmp.Width, 75);
  EXPECT_EQ(bmp.RowBytes, 228u);  // 225 rounded up
  std::string problem;
  auto matrix = ReadModules(bmp, 3, 0xAB, &problem);
  ASSERT_EQ(problem, "");
  // The top-left module is part of a finder ring, so it must be dark in the given blue.
  EXPECT_TRUE(matrix[0][0]);  // the finder corner is dark
  for (uint32_t row = 0; row < 75; ++row) {
    // Bytes 225–227 of each row are the padding, and they must be white.
    for (uint32_t pad = 225; pad < 228; ++pad) EXPECT_EQ(bmp.Bytes[54 + 228 * row + pad], 0xFF);
  }
}

TEST_F(TZeltaQRCodeTest, LongerTextTakesALargerVersion) {
  TZeltaQRCode code;
  std::string text(120, 'x');  // beyond version 2 at level H
  ASSERT_TRUE(code.SetValue(text.c_str()));
  ASSERT_NE(code.QRData, nullptr);
  EXPECT_GT(code.QRData->version, 2);
  // A QR symbol of version v is 17 + 4v modules wide; the picture keeps 4 pixels per module.
  int modules = 17 + 4 * code.QRData->version;
  EXPECT_EQ(code.QRData->width, modules);
  Bmp bmp = ReadBmp(code);
  EXPECT_EQ(bmp.Width, modules * 4);
  // The size in the header agrees with the length of the buffer.
  EXPECT_EQ(bmp.FileSize, code.ValueBMP.Count());
}

// ---- decoding the picture back -------------------------------------------------------------------

TEST_F(TZeltaQRCodeTest, DecodesBackToTheText) {
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"short_ascii", "TOKORA device 0001"},
      {"identity_document",
       "{\"dna\":\"9F8E7D6C5B4A39281716051423324150\",\"serialNumber\":\"00A1B2C3D4E5F60718293A4B\","
       "\"System\":\"macOS\",\"operatingSystem\":\"1\",\"name\":\"workstation-17\"}"},
      {"utf8_text", "Associação do dispositivo — teste"},
  };
  // zbarimg is looked up once for all cases.
  bool haveZbar = HaveProgram("zbarimg");
  for (const auto& c : cases) {
    TZeltaQRCode code;
    ASSERT_TRUE(code.SetValue(c.text.c_str())) << c.name;
    Bmp bmp = ReadBmp(code);
    std::string problem;
    // The geometry is checked for every case, whether or not zbarimg is installed.
    auto matrix = ReadModules(bmp, 4, 0x00, &problem);
    ASSERT_EQ(problem, "") << c.name;
    // Without a decoder at least the symbol geometry must be that of a QR version >= 2.
    ASSERT_GE(matrix.size(), 25u) << c.name;
    // Any QR side minus 17 is a multiple of 4; for version 2, 25 − 17 = 8.
    EXPECT_EQ((matrix.size() - 17) % 4, 0u) << c.name;
    if (!haveZbar) continue;
    // The BMP has no quiet zone, so the module matrix is redrawn as a PGM file that has one, for
    // zbarimg to read.
    std::string path = WritePgm(matrix, (std::string(c.name) + ".pgm").c_str());
    int status = -1;
    // --raw prints only the decoded data and -q suppresses the summary. The program runs without a
    // shell, so the path is passed exactly as it is.
    std::string decoded = RunProgram({"zbarimg", "--raw", "-q", path}, &status);
    EXPECT_EQ(status, 0) << c.name;
    // zbarimg ends its output with a newline, which is removed before the comparison.
    if (!decoded.empty() && decoded.back() == '\n') decoded.pop_back();
    EXPECT_EQ(decoded, c.text) << c.name;
  }
  // The skip comes after the loop, so the geometry checks of every case have already run.
  if (!haveZbar) GTEST_SKIP() << "zbarimg not installed: geometry checked, decoding skipped";
}

// ---- empty values, files and failures ----------------------------------------------------------

TEST_F(TZeltaQRCodeTest, NullOrEmptyValueLeavesNoSymbol) {
  // Both a null pointer and an empty string are tried.
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    TZeltaQRCode code;
    // A symbol is built first, so the check below shows the second call removes it.
    ASSERT_TRUE(code.SetValue("before"));
    // Clearing the value still counts as success, and so does Update with nothing to encode.
    EXPECT_TRUE(code.SetValue(value));
    EXPECT_EQ(code.QRData, nullptr);
    EXPECT_EQ(code.ValueBMP.Count(), 0u);
    EXPECT_EQ(code.Value.Count(), 0u);
    EXPECT_TRUE(code.Update());
  }
}

TEST_F(TZeltaQRCodeTest, ClearKeepsOrDropsTheText) {
  TZeltaQRCode code;
  ASSERT_TRUE(code.SetValue("keep me"));
  // Clear(false) drops the symbol and the picture but keeps the text.
  code.Clear(false);
  EXPECT_EQ(code.QRData, nullptr);
  EXPECT_EQ(code.ValueBMP.Count(), 0u);
  EXPECT_STREQ(code.Value.Text(), "keep me");
  ASSERT_TRUE(code.Update());  // the kept text builds the same symbol again
  EXPECT_NE(code.QRData, nullptr);
  EXPECT_EQ(code.ValueBMP.Count(), 30054u);
  // Clear(true) also empties the text.
  code.Clear(true);
  EXPECT_EQ(code.Value.Count(), 0u);
  EXPECT_EQ(code.QRData, nullptr);
}

TEST_F(TZeltaQRCodeTest, WriteToFileBmpOnlyWithASymbol) {
  TZeltaQRCode code;
  fs::path file = root / "qr.bmp";
  // With no symbol, nothing is written and no file is created.
  EXPECT_FALSE(code.WriteToFileBMP(file.c_str()));
  EXPECT_FALSE(fs::exists(file));

  ASSERT_TRUE(code.SetValue("to file"));
  // A null path and a folder that does not exist both fail.
  EXPECT_FALSE(code.WriteToFileBMP(nullptr));
  EXPECT_FALSE(code.WriteToFileBMP((root / "missing" / "qr.bmp").c_str()));
  ASSERT_TRUE(code.WriteToFileBMP(file.c_str()));
  std::ifstream in(file, std::ios::binary);
  // The file's bytes must be exactly the buffer in memory.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), code.ValueBMP.Count());
  EXPECT_EQ(memcmp(bytes.data(), code.ValueBMP.FileData, bytes.size()), 0);
}

TEST_F(TZeltaQRCodeTest, FailuresEmptyTheObjectAndSayWhy) {
  const struct {
    const char* name;
    uint64_t version, prescaler;
    std::string text;
    const char* logged;
  } cases[] = {
      // 1273 bytes is the most a version 40 symbol holds at level H.
      {"text_too_long_for_any_version", 2, 4, std::string(1274, 'q'), "Falha na QRcode_encodeString"},
      {"text_too_long_reason", 2, 4, std::string(5000, 'q'), "Numerical result out of range"},
      {"version_past_40", 41, 4, "x", "Falha na QRcode_encodeString"},
      {"zero_prescaler", 2, 0, "x", "Falha na ValueBMP.Alloc"},
      {"prescaler_overflows_the_header", 2, 1ull << 40, "x", "Falha na ValueBMP.Alloc"},
  };
  // Each case starts from a valid symbol, so the checks show that a failure empties all three
  // members.
  for (const auto& c : cases) {
    LogCapture log;
    TZeltaQRCode code;
    ASSERT_TRUE(code.SetValue("valid first"));
    // The fields are set directly, not through Config, so that values Config might refuse reach
    // SetValue.
    code.CodeVersion = c.version;
    code.PrescalerBMP = c.prescaler;
    EXPECT_FALSE(code.SetValue(c.text.c_str())) << c.name;
    EXPECT_EQ(code.QRData, nullptr) << c.name;
    EXPECT_EQ(code.ValueBMP.Count(), 0u) << c.name;
    EXPECT_EQ(code.Value.Count(), 0u) << c.name;
    // The log must name the step that failed; the whole log is printed when it does not.
    EXPECT_NE(log.Text().find(c.logged), std::string::npos) << c.name << "\n" << log.Text();
  }
  // The largest text that fits still works.
  TZeltaQRCode code;
  // 1273 bytes fit version 40: 177 modules × 4 = 708 pixels per side, with 2124-byte rows.
  ASSERT_TRUE(code.SetValue(std::string(1273, 'q').c_str()));
  EXPECT_EQ(code.QRData->version, 40);
  EXPECT_EQ(code.ValueBMP.Count(), 54u + 708u * 2124u);
}
