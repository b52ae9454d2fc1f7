/* turn_picture: a picture in a window, turned with the left and right arrow
 * keys, under a line of Japanese text; the space key plays a chime made in
 * memory; the window's close box ends it.
 *
 *   turn_picture PICTURE [--frames N]
 *
 * Uses only the installed <tesra.h>. --frames ends the program by itself
 * after N frames (for unattended runs); without it the program runs until
 * its window is closed. On leaving it prints how far the picture was turned
 * and how often the chime was heard (never without a sound device).
 * Build with CMake (find_package(Tesra), see CMakeLists.txt) or by hand:
 *   cc -std=c11 turn_picture.c $(pkg-config --cflags --libs tesra) */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tesra.h>

/* A sixtieth of a turn a frame: one full turn a second at 60 frames. */
#define TURN_STEP (3.14159265358979 / 30.0)

/* A 16-bit mono WAV file in memory: a falling two-note chime of 0.3 s. */
#define CHIME_RATE 22050
#define CHIME_FRAMES (CHIME_RATE * 3 / 10)
static unsigned char chimeWave[44 + CHIME_FRAMES * 2];

static void PutLe(unsigned char* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = (unsigned char)(value >> (8 * i));
}

/* Sine of a phase in turns (0-1), near enough for a chime without libm. */
static double SineOfTurn(double turn) {
  double x = turn - (double)(long)turn; /* 0 .. 1 */
  double sign = x < 0.5 ? 1.0 : -1.0;
  double h = x < 0.5 ? x : x - 0.5; /* 0 .. 0.5, one half wave */
  double p = 16.0 * h * (0.5 - h);  /* Bhaskara's approximation */
  return sign * 4.0 * p / (5.0 - p);
}

static void MakeChime(void) {
  unsigned char* w = chimeWave;
  memcpy(w, "RIFF", 4);
  PutLe(w + 4, sizeof chimeWave - 8, 4);
  memcpy(w + 8, "WAVEfmt ", 8);
  PutLe(w + 16, 16, 4);
  PutLe(w + 20, 1, 2); /* PCM */
  PutLe(w + 22, 1, 2); /* mono */
  PutLe(w + 24, CHIME_RATE, 4);
  PutLe(w + 28, CHIME_RATE * 2, 4);
  PutLe(w + 32, 2, 2);
  PutLe(w + 34, 16, 2);
  memcpy(w + 36, "data", 4);
  PutLe(w + 40, CHIME_FRAMES * 2, 4);
  for (int i = 0; i < CHIME_FRAMES; ++i) {
    double t = (double)i / CHIME_RATE;
    double hz = i < CHIME_FRAMES / 3 ? 1318.5 : 987.8; /* E6, then B5 */
    double fade = 1.0 - (double)i / CHIME_FRAMES;
    int16_t v = (int16_t)(9000.0 * fade * fade * SineOfTurn(hz * t));
    PutLe(w + 44 + 2 * i, (uint16_t)v, 2);
  }
}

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
  /* Without a sound device the chime still loads; playing it returns -1. */
  MakeChime();
  SoundHandle chime = LoadSoundFromMemory(chimeWave, (int)sizeof chimeWave);
  long chimes = 0;
  int spaceWasDown = 0;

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
    int spaceDown = IsKeyPressed(KEY_INPUT_SPACE);
    if (spaceDown && !spaceWasDown && PlaySound(chime, SoundPlayBackground) == 0) ++chimes;
    spaceWasDown = spaceDown;

    ClearTargetScreen(NULL);
    DrawImageCentred(320.0f, 260.0f, 1.0, angle, picture, 1, 0);
    DrawTextString(16, 16, "\226\356\210\363\203L\201[\202\305\211\361\202\265\202\334\202\267", white, navy);  // 矢印キーで回します
    DrawTextString(16, 40, "\225\302\202\266\202\351\203{\203^\203\223\202\305\217I\202\355\202\350\202\334\202\267", white, navy);  // 閉じるボタンで終わります
    if (PresentScreen() != 0) break;
    if (++frames == frameLimit) break;
  }

  DeleteImage(picture);
  DeleteSound(chime);
  TerminateEngine(); /* writes the memory dump at the end of Log.txt */
  printf("turn_picture: %ld frames, picture %d x %d, turned %.2f radians\n", frames, width, height,
         angle);
  printf("turn_picture: chime %s, heard %ld times\n", chime == -1 ? "not loaded" : "loaded", chimes);
  return 0;
}
