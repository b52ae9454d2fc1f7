/* turn_picture: a picture in a window, turned with the left and right arrow
 * keys, under a line of Japanese text; the window's close box ends it.
 *
 *   turn_picture PICTURE [--frames N]
 *
 * Uses only the installed <tesra.h>. --frames ends the program by itself
 * after N frames (for unattended runs); without it the program runs until
 * its window is closed. On leaving it prints how far the picture was turned.
 * Build with CMake (find_package(Tesra), see CMakeLists.txt) or by hand:
 *   cc -std=c11 turn_picture.c $(pkg-config --cflags --libs tesra) */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tesra.h>

/* A sixtieth of a turn a frame: one full turn a second at 60 frames. */
#define TURN_STEP (3.14159265358979 / 30.0)

int main(int argc, char** argv) {
  const char* picturePath = NULL;
  long frameLimit = 0; /* 0: until the window is closed */
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
      frameLimit = strtol(argv[++i], NULL, 10);
    } else {
      picturePath = argv[i];
    }
  }
  if (picturePath == NULL) {
    fprintf(stderr, "usage: turn_picture PICTURE [--frames N]\n");
    return 2;
  }

  /* Settings go before InitializeEngine: a 640 x 480 window, not full screen. */
  ChangeWindowMode(1);
  if (InitializeEngine() != 0) {
    fprintf(stderr, "turn_picture: the engine did not start (see Log.txt)\n");
    return 1;
  }
  ImageHandle picture = LoadImageFile(picturePath, 0);
  if (picture == -1) {
    TerminateEngine(); /* Log.txt says why the picture was refused */
    fprintf(stderr, "turn_picture: cannot load %s (see Log.txt)\n", picturePath);
    return 1;
  }
  int width = 0;
  int height = 0;
  GetImageSize(picture, &width, &height);

  const ColorValue white = PackColor(255, 255, 255);
  const ColorValue navy = PackColor(0, 0, 96);
  SetBackgroundColor(16, 24, 48);
  SelectTargetScreen(ScreenBack);

  double angle = 0.0;
  long frames = 0;
  /* PumpMessages turns -1 once the close box was clicked; PresentScreen shows
   * the frame and waits for the display's next refresh. */
  while (PumpMessages() == 0) {
    if (IsKeyPressed(KEY_INPUT_LEFT)) angle -= TURN_STEP;
    if (IsKeyPressed(KEY_INPUT_RIGHT)) angle += TURN_STEP;

    ClearTargetScreen(NULL);
    DrawImageCentred(320.0f, 260.0f, 1.0, angle, picture, 1, 0);
    DrawTextString(16, 16, "\226\356\210\363\203L\201[\202\305\211\361\202\265\202\334\202\267", white, navy);  // 矢印キーで回します
    DrawTextString(16, 40, "\225\302\202\266\202\351\203{\203^\203\223\202\305\217I\202\355\202\350\202\334\202\267", white, navy);  // 閉じるボタンで終わります
    if (PresentScreen() != 0) break;
    if (++frames == frameLimit) break;
  }

  DeleteImage(picture);
  TerminateEngine(); /* writes the memory dump at the end of Log.txt */
  printf("turn_picture: %ld frames, picture %d x %d, turned %.2f radians\n", frames, width, height,
         angle);
  return 0;
}
