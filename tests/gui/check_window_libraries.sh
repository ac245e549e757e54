#!/bin/sh
# check_window_libraries.sh WITHOUT... -- WITH...
# Fails when a program or library of the first list has libX11 or one of its extensions, xcb,
# libGL, FreeType or libpng among its needed libraries (readelf -d), or when one of the second list
# lacks libX11 and libGL (which shows that the check sees them where they are).
set -u
pattern='lib(X11|Xrandr|Xinerama|Xext|Xrender|xcb|GL|GLX|OpenGL|GLdispatch|freetype|png)[^ ]*\.so'
status=0
mode=without
for file in "$@"; do
  if [ "$file" = "--" ]; then
    mode=with
    continue
  fi
  needed=$(readelf -d "$file" | grep '(NEEDED)') || { echo "no dynamic section in $file"; status=1; continue; }
  found=$(printf '%s\n' "$needed" | grep -Eo "$pattern" | sort -u | tr '\n' ' ')
  if [ "$mode" = without ] && [ -n "$found" ]; then
    echo "FAIL $file needs: $found"
    status=1
  elif [ "$mode" = with ] && ! { printf '%s' "$found" | grep -q libX11 && printf '%s' "$found" | grep -q libGL; }; then
    echo "FAIL $file should need libX11 and libGL, needs: $found"
    status=1
  else
    echo "ok   $file: ${found:-no window libraries}"
  fi
done
exit $status
