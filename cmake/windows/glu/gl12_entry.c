/* GLU's 3D mipmaps call glTexImage3D (OpenGL 1.2), which Windows' opengl32 does not export:
 * the current context's driver gives it. The game's GL is 1.1, and the glu module does not
 * reach these calls; the entry point is there so that GLU links whole. */
#include <windows.h>
#include <GL/gl.h>

typedef void(APIENTRY* tex_image_3d)(GLenum, GLint, GLint, GLsizei, GLsizei, GLsizei, GLint, GLenum, GLenum,
                                     const void*);

void APIENTRY glTexImage3D(GLenum target, GLint level, GLint internal_format, GLsizei width, GLsizei height,
                           GLsizei depth, GLint border, GLenum format, GLenum type, const void* pixels)
{
    tex_image_3d driver = (tex_image_3d)(void*)wglGetProcAddress("glTexImage3D");
    if (driver)
        driver(target, level, internal_format, width, height, depth, border, format, type, pixels);
}
