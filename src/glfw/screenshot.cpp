/*
 * Copies the current OpenGL context's back buffer into a picture as tightly packed RGB bytes,
 * bottom row first, then restores the pixel settings it changed.
 */
#include "glfw/screenshot.h"

#include <GL/gl.h>

namespace glfw2::screenshot {

void read_back_buffer(int width, int height, picture& out)
{
    out.width = width > 0 ? width : 0;
    out.height = height > 0 ? height : 0;
    out.rgb.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 3);
    if (out.rgb.empty())
        return;
    // The game's own settings would shape the pixels (scale, bias, maps) or their layout.
    glPushAttrib(GL_PIXEL_MODE_BIT);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    // Rows must touch: at width 5 a row is 15 bytes, and the default alignment of 4 would space
    // rows 16 apart, past the end of rgb.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_PACK_SWAP_BYTES, GL_FALSE);
    glPixelStorei(GL_PACK_LSB_FIRST, GL_FALSE);
    glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
    glPixelTransferf(GL_RED_SCALE, 1);
    glPixelTransferf(GL_GREEN_SCALE, 1);
    glPixelTransferf(GL_BLUE_SCALE, 1);
    glPixelTransferf(GL_RED_BIAS, 0);
    glPixelTransferf(GL_GREEN_BIAS, 0);
    glPixelTransferf(GL_BLUE_BIAS, 0);
    // The read buffer is part of GL_PIXEL_MODE_BIT, so glPopAttrib restores it too.
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, out.width, out.height, GL_RGB, GL_UNSIGNED_BYTE, out.rgb.data());
    glPopClientAttrib();
    glPopAttrib();
}

} // namespace glfw2::screenshot
