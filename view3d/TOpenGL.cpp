#include "TOpenGL.h"

TOpenGL* GLView = nullptr;

TOpenGL::TOpenGL(QWidget*, int width, int height, UserDialogs&) : FWidth(width), FHeight(height) {}

TOpenGL::~TOpenGL() = default;

void TOpenGL::Resize(int, int) {}

void TOpenGL::RenderFrame() {}
