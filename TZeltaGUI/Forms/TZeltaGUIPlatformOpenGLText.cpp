// Text and pictures as textures: a label's lines rendered into line bitmaps, each line and each
// picture uploaded as one texture per paint and drawn over a rectangle.
#include <GL/gl.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "TZeltaDebug.h"
#include "TZeltaFont.h"
#include "TZeltaGUIForm.h"
#include "TZeltaGUIPlatformOpenGL.h"

namespace {

std::atomic<uint32_t> maxTextureSize{0};

// A line bitmap holding as many pixel bytes as its size says.
bool LineHasPixels(const TZeltaFontBMP* line) {
  return line->Width > 0 && line->Height > 0 &&
         line->Bitmap.Count() >= static_cast<uint64_t>(line->Width) * line->Height * 2;
}

// Offset of a block of `size` inside `room` by an alignment code: 1 start, 2 end, other centred.
int64_t AlignOffset(uint32_t align, int64_t room, int64_t size) {
  if (align == 1) return 0;
  if (align == 2) return room - size;
  return (room - size) / 2;
}

}  // namespace

uint32_t TZeltaGUIPlatformOpenGLBase::MaxTextureSize() {
  uint32_t size = maxTextureSize.load();
  return size ? size : TZeltaFont::GetMaxLineSize();
}

void TZeltaGUIPlatformOpenGLBase::NoteMaxTextureSize() {
  GLint size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
  if (size <= 0) return;
  maxTextureSize.store(static_cast<uint32_t>(size));
  TZeltaFont::SetMaxLineSize(static_cast<uint32_t>(size));
}

TQVError TZeltaGUIPlatformOpenGLBase::Text_LinesGenerate(TZeltaGUIObjectVisual* ObjectVisual, TZeltaFont* Font,
                                                         TZeltaGUIFont* GUIFont, TZeltaMemory* Text,
                                                         TZeltaFontBMPList* TextLinesList) {
  ZTRACE();
  if (!ObjectVisual || !Font || !GUIFont || !Text || !TextLinesList) {
    ZLOG(ZLVL_ERROR,
         "Parametro invalido, ObjectVisual=[%p] Font=[%p] GUIFont=[%p] Text=[%p] TextLinesList=[%p]>\n",
         static_cast<void*>(ObjectVisual), static_cast<void*>(Font), static_cast<void*>(GUIFont),
         static_cast<void*>(Text), static_cast<void*>(TextLinesList));
    return QVERR_INVALID_ARGUMENT;
  }
  if (!Font->FontTexture) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, Font->FontTexture=[%p]>\n", static_cast<void*>(Font->FontTexture));
    return QVERR_INVALID_ARGUMENT;
  }
  TextLinesList->Clear();
  // Lines end at "\n" (a "\r" before it goes with the line end); a last line end opens no line.
  const char* text = Text->Text();
  const uint64_t length = Text->Count();
  uint64_t start = 0;
  while (start < length) {
    uint64_t end = start;
    while (end < length && text[end] != '\n') ++end;
    uint64_t lineEnd = end > start && text[end - 1] == '\r' ? end - 1 : end;
    std::string line(text + start, text + lineEnd);
    TZeltaFontBMP* bitmap = new TZeltaFontBMP();
    if (line.empty()) {
      bitmap->Height = Font->FontTexture->LineHeight;
    } else {
      TQVError result = Font->GetLineTextBMP(GUIFont->CharSpace, line.c_str(), bitmap);
      if (result != QVERR_SUCCESS) {
        delete bitmap;
        TextLinesList->Clear();
        return result;
      }
    }
    TextLinesList->Add(bitmap);
    start = end + 1;
  }
  return QVERR_SUCCESS;
}

TQVError TZeltaGUIPlatformOpenGLBase::Text_LinesPaint(TZeltaGUIObjectVisual* ObjectVisual, TZeltaGUIFont* GUIFont,
                                                      TZeltaFontBMPList* TextLinesList, int32_t x, int32_t y,
                                                      int32_t h, int32_t w) {
  if (!ObjectVisual || !GUIFont || !TextLinesList) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, ObjectVisual=[%p] GUIFont=[%p] TextLinesList=[%p]>\n",
         static_cast<void*>(ObjectVisual), static_cast<void*>(GUIFont), static_cast<void*>(TextLinesList));
    return QVERR_INVALID_ARGUMENT;
  }
  const uint32_t limit = MaxTextureSize();
  const uint64_t count = TextLinesList->Count();
  // The block as painted: the lines and the spacing between them (not after the last one), so a
  // block that fits the box is aligned within it.
  const int64_t blockHeight =
      static_cast<int64_t>(TextLinesList->TotalHeight) + (count > 1 ? static_cast<int64_t>(count - 1) * GUIFont->LineSpace : 0);
  const int64_t blockTop = y + AlignOffset(GUIFont->AlignVertical, h, blockHeight);
  int64_t advance = 0;
  for (uint64_t i = 0; i < count; ++i) {
    TZeltaFontBMP* line = TextLinesList->GetItem(i);
    if (!line) {
      ZLOG(ZLVL_ERROR, "Falha na TextLinesList->GetItem, count=[%d]\n", static_cast<int>(i));
      return QVERR_LIST_ITEM;
    }
    if (LineHasPixels(line)) {
      const uint32_t width = std::min(line->Width, limit);
      const uint32_t height = std::min(line->Height, limit);
      const int64_t left = x + AlignOffset(GUIFont->AlignHorizontal, w, line->Width) + line->OffsetLeft;
      const int64_t top = blockTop + advance + line->OffsetTop;
      TZeltaGUITexturePixels pixels{line->Bitmap.FileData, width, height, line->Width, GL_LUMINANCE_ALPHA,
                                    GL_RGBA, 1, false, true};
      PaintTexture(ObjectVisual, TZeltaGUI_Saturate32(left), TZeltaGUI_Saturate32(top), static_cast<int32_t>(width),
                   static_cast<int32_t>(height), pixels, 0);
    }
    advance += static_cast<int64_t>(line->Height) + line->OffsetTop + GUIFont->LineSpace;
  }
  return QVERR_SUCCESS;
}

bool TZeltaGUIPlatformOpenGLBase::PaintTexture(TZeltaGUIObjectVisual* ObjectVisual, int32_t x, int32_t y, int32_t w,
                                               int32_t h, const TZeltaGUITexturePixels& Pixels, int16_t RotateDegree) {
  if (!Pixels.Data || Pixels.Width == 0 || Pixels.Height == 0 || Pixels.RowPixels < Pixels.Width) return false;
  const uint32_t limit = MaxTextureSize();
  const GLsizei width = static_cast<GLsizei>(std::min(Pixels.Width, limit));
  const GLsizei height = static_cast<GLsizei>(std::min(Pixels.Height, limit));
  if (!BeginView(ObjectVisual, x, y, w, h)) return false;
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, Pixels.Modulate ? GL_MODULATE : GL_REPLACE);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, Pixels.UnpackAlignment);
  // A cut picture still steps by its whole rows.
  glPixelStorei(GL_UNPACK_ROW_LENGTH,
                Pixels.RowPixels == static_cast<uint32_t>(width) ? 0 : static_cast<GLint>(Pixels.RowPixels));
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(Pixels.InternalFormat), width, height, 0, Pixels.PixelFormat,
               GL_UNSIGNED_BYTE, Pixels.Data);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  const GLint filter = Pixels.Nearest ? GL_NEAREST : GL_LINEAR;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  if (RotateDegree != 0) {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // OpenGL turns counter-clockwise with y upwards; the picture turns clockwise on screen.
    glRotatef(-static_cast<float>(RotateDegree), 0.0f, 0.0f, 1.0f);
  }
  // Texture row 0 (the picture's first row) at the top of the rectangle.
  glBegin(GL_QUADS);
  glTexCoord2f(0.0f, 0.0f);
  glVertex2f(-1.0f, 1.0f);
  glTexCoord2f(1.0f, 0.0f);
  glVertex2f(1.0f, 1.0f);
  glTexCoord2f(1.0f, 1.0f);
  glVertex2f(1.0f, -1.0f);
  glTexCoord2f(0.0f, 1.0f);
  glVertex2f(-1.0f, -1.0f);
  glEnd();
  if (RotateDegree != 0) glLoadIdentity();
  glDisable(GL_TEXTURE_2D);
  glDeleteTextures(1, &texture);
  EndView(ObjectVisual);
  return true;
}
