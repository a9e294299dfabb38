/*
 * Keeps a graphics-side copy of the back buffer's game view in a texture and paints it over the
 * viewport with the fixed-function pipeline. keepPicture creates the texture on first use,
 * reallocates its storage only when the size changes, then copies. showKeptPicture saves and
 * restores all the state it touches. releaseKeptPicture deletes the texture and resets the struct.
 */
#include "platform/shell/kept_picture.h"

#include <SDL.h>
#define GL_GLEXT_PROTOTYPES
#include <SDL_opengl.h>

void keepPicture(KeptPicture& picture, int width, int height) {
    // A zero or negative size leaves the picture and all GL state unchanged, valid flag included.
    if (width <= 0 || height <= 0) return;
    GLint boundTexture = 0;
    // The caller's binding is saved and restored at the end, so keeping a picture does not disturb
    // the scene's texture.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
    if (picture.texture == 0) {
        GLuint name = 0;
        glGenTextures(1, &name);
        picture.texture = name;
        // A zeroed size forces storage to be allocated below for the new texture.
        picture.width = 0;
        picture.height = 0;
    }
    glBindTexture(GL_TEXTURE_2D, picture.texture);
    if (picture.width != width || picture.height != height) {
        // The storage is made once per view size; every frame after that is
        // one copy on the graphics side, nothing read back.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Null data allocates storage only; the copy fills it.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        picture.width = width;
        picture.height = height;
    }
    glReadBuffer(GL_BACK);
    // Copies from window origin (0,0), GL's lower-left, to texel (0,0).
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, height);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(boundTexture));
    picture.valid = true;
}

bool showKeptPicture(const KeptPicture& picture) {
    if (!picture.valid || picture.texture == 0) return false;
    // All attributes are pushed and identity matrices loaded, so vertices at -1..1 cover the
    // viewport exactly.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();

    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_FALSE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, picture.texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBegin(GL_QUADS);
    // Texture row 0 holds the bottom of the copy, so mapping (0,0) to the lower-left corner draws
    // it upright without a flip.
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(-1.0f, -1.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(1.0f, -1.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(1.0f, 1.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(-1.0f, 1.0f);
    glEnd();

    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glPopClientAttrib();
    glPopAttrib();
    return true;
}

void releaseKeptPicture(KeptPicture& picture) {
    if (picture.texture != 0) {
        GLuint name = picture.texture;
        glDeleteTextures(1, &name);
    }
    // Resets to the defaults: texture 0, size 0x0, not valid.
    picture = KeptPicture{};
}
