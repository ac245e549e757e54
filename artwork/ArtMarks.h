// The signs the pictures are made of, each drawn around a centre at a size (the side of the
// square it fills) in one colour: line drawings with a stroke proportional to the size.
#pragma once

#include "ArtCanvas.h"

void DrawKey(ArtCanvas& canvas, float cx, float cy, float size, ArtColor color);
// Key in a disc: the product's mark.
void DrawMark(ArtCanvas& canvas, float cx, float cy, float size, ArtColor disc, ArtColor key);
void DrawCheck(ArtCanvas& canvas, float cx, float cy, float size, float halfWidth, ArtColor color);
void DrawWarning(ArtCanvas& canvas, float cx, float cy, float size, ArtColor sign, ArtColor mark);
// Phone outline; filled with `fill` inside when its alpha is above 0.
void DrawPhone(ArtCanvas& canvas, float cx, float cy, float height, float halfWidth, ArtColor color, ArtColor fill);
void DrawLaptop(ArtCanvas& canvas, float cx, float cy, float width, float halfWidth, ArtColor color);
void DrawCertificate(ArtCanvas& canvas, float cx, float cy, float size, float halfWidth, ArtColor color);
void DrawHouse(ArtCanvas& canvas, float cx, float cy, float size, float halfWidth, ArtColor color);
// A QR-like symbol: three finder squares and a fixed pattern of modules (21 a side).
void DrawQRSymbol(ArtCanvas& canvas, float left, float top, float side, ArtColor color);
void DrawBag(ArtCanvas& canvas, float cx, float cy, float size, float halfWidth, ArtColor color);
// Arrow pointing down with a bar below it: a download.
void DrawDownload(ArtCanvas& canvas, float cx, float cy, float size, float halfWidth, ArtColor color);
