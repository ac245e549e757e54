// Writing form frames as PNG (libpng's simplified interface) with their objects lists.
#include "TZeltaScreenshot.h"

#include <GL/gl.h>
#include <png.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "TZeltaDebug.h"

namespace {

std::atomic<uint32_t> FrameCounter{0};

// A new file under an unpredictable hidden name "<folder>/.<base>.XXXXXX<suffix>", made with
// O_CREAT | O_EXCL and mode 0600 (mkostemps): nobody can have put a file or a link there before,
// and a frame (which may show the user's names) is readable by its owner alone. Null on failure;
// *path receives the name.
FILE* CreateTemporary(const std::string& folder, const std::string& base, const char* suffix, std::string* path) {
  std::string name = folder + "/." + base + ".XXXXXX" + suffix;
  int fd = mkostemps(&name[0], static_cast<int>(strlen(suffix)), O_CLOEXEC);
  if (fd < 0) {
    ZLOG(ZLVL_ERROR, "Falha ao criar o arquivo temporario do quadro, errno=[%d] Folder=[%s]\n", errno, folder.c_str());
    return nullptr;
  }
  FILE* file = fdopen(fd, "wb");
  if (!file) {
    close(fd);
    unlink(name.c_str());
    return nullptr;
  }
  *path = name;
  return file;
}

bool WriteText(FILE* file, const std::string& text) {
  bool written = fwrite(text.data(), 1, text.size(), file) == text.size();
  return fclose(file) == 0 && written;
}

// Rename into place; a frame is a picture for people and tests, not kept data, so no fsync.
bool Publish(const std::string& temporary, const std::string& final) {
  if (rename(temporary.c_str(), final.c_str()) == 0) return true;
  ZLOG(ZLVL_ERROR, "Falha na rename, errno=[%d] Path=[%s]\n", errno, final.c_str());
  unlink(temporary.c_str());
  return false;
}

}  // namespace

const char* TZeltaScreenshot_Folder() {
  const char* folder = getenv("TOKORA_SCREENSHOT_DIR");
  return folder && *folder ? folder : nullptr;
}

std::string TZeltaScreenshot_Escape(const char* text) {
  std::string out;
  if (!text) return out;
  for (const unsigned char* at = reinterpret_cast<const unsigned char*>(text); *at; ++at) {
    switch (*at) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (*at < 0x20 || *at == 0x7F) {
          char hex[8];
          snprintf(hex, sizeof(hex), "\\x%02X", *at);
          out += hex;
        } else {
          out += static_cast<char>(*at);
        }
    }
  }
  return out;
}

std::string TZeltaScreenshot_FileNamePart(const char* name) {
  std::string out;
  for (const char* at = name ? name : ""; *at && out.size() < 64; ++at) {
    char c = *at;
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
                c == '-';
    out += keep ? c : '_';
  }
  // A name of dots alone would read as a folder.
  if (out.find_first_not_of('.') == std::string::npos) out = "form";
  return out;
}

bool TZeltaScreenshot_CaptureCurrent(const char* formName, int32_t width, int32_t height, const std::string& objects) {
  const char* folder = TZeltaScreenshot_Folder();
  if (!folder || width <= 0 || height <= 0) return false;
  uint32_t frame = ++FrameCounter;
  char suffix[32];
  snprintf(suffix, sizeof(suffix), "-%06u", frame);
  std::string baseName = std::to_string(getpid()) + "-" + TZeltaScreenshot_FileNamePart(formName) + suffix;
  std::string base = std::string(folder) + "/" + baseName;

  size_t rowBytes = static_cast<size_t>(width) * 3;
  // Kept by the painting thread from frame to frame: a frame follows every paint, and a new buffer
  // each time would have its pages mapped anew. It is cleared all the same: glReadPixels leaves
  // alone what lies outside the drawing buffer (a window resized between the paint and this read),
  // and those pixels must not be an earlier frame's.
  thread_local std::vector<uint8_t> pixels;
  pixels.assign(rowBytes * static_cast<size_t>(height), 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  image.flags = PNG_IMAGE_FLAG_FAST;
  // OpenGL rows run from the bottom up: a negative stride says so.
  std::string temporaryPng;
  FILE* pngFile = CreateTemporary(folder, baseName, ".png.tmp", &temporaryPng);
  if (!pngFile) return false;
  const bool encoded = png_image_write_to_stdio(&image, pngFile, 0, pixels.data(),
                                                -static_cast<png_int_32>(rowBytes), nullptr) != 0;
  if (fclose(pngFile) != 0 || !encoded) {
    ZLOG(ZLVL_ERROR, "Falha na png_image_write_to_stdio, Message=[%s] Path=[%s]\n", image.message,
         temporaryPng.c_str());
    png_image_free(&image);
    unlink(temporaryPng.c_str());
    return false;
  }
  if (!Publish(temporaryPng, base + ".png")) return false;

  std::string temporaryObjects;
  FILE* objectsFile = CreateTemporary(folder, baseName, ".objects.tmp", &temporaryObjects);
  if (!objectsFile) return false;
  std::string text = "frame\t" + std::to_string(frame) + "\n" + objects;
  if (!WriteText(objectsFile, text)) {
    ZLOG(ZLVL_ERROR, "Falha ao gravar a lista de objetos, errno=[%d] Path=[%s]\n", errno, temporaryObjects.c_str());
    unlink(temporaryObjects.c_str());
    return false;
  }
  return Publish(temporaryObjects, base + ".objects");
}
