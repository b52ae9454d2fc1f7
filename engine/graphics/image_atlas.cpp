// Pages are packed in shelves: a row of the page as high as the first
// picture placed in it, pictures side by side along it. A deleted picture's
// place is reused by the next picture of the shelf's height class that fits
// the gap, an emptied shelf at the bottom of the page is given back, and a
// page that holds no picture is released. Shelves keep the packing cheap
// and predictable; reusing gaps keeps a game that loads and deletes
// pictures over and over from making new pages (a live page never holds
// more than its pictures need, and an empty one is gone).
#include "engine/graphics/image_atlas.h"

#include <algorithm>
#include <cstring>

#include "engine/graphics/graphics_state.h"
#include "engine/graphics/hardware_device.h"
#include "engine/platform/image_atlas_request.h"
#include "engine/tesra.h"

namespace tesra::graphics {

namespace {

constexpr int kShelves = 128;
constexpr int kEntries = 1024;
constexpr int kSmallestPage = 256;

struct Shelf {
  int y, height;
  int pictures;
  int freshFrom;  // texels at x from here on were never written since the page was made
};

struct Entry {
  int x, y, width, height;  // with the padding
  int shelf;
  int used;
};

}  // namespace

struct AtlasPage {
  AtlasPage* next;
  int formatSlot;
  int side;
  int pictures;
  int shelfCount;
  int shelvedBottom;  // the lowest any shelf of the page ever reached
  platform::DeviceTexture* texture;
  platform::DeviceSurface* surface;
  Shelf shelves[kShelves];
  Entry entries[kEntries];
};

namespace {

int choice = -1;
AtlasPage* pages = nullptr;

platform::RenderDevice* Device() { return DeviceRecord().device; }

// The largest page the device allows.
int LargestPageSide() {
  const RenderDeviceRecord& d = DeviceRecord();
  int width = d.maxTextureWidth > 0 ? d.maxTextureWidth : 256;
  int height = d.maxTextureHeight > 0 ? d.maxTextureHeight : 256;
  int side = kAtlasLargePageSide;
  while (side > width || side > height) side /= 2;
  return side;
}

// The side of a new page for a width x height place (padding included):
// the usual side, or the larger one when two such places would not fit
// side by side or one above the other.
int PageSideFor(int width, int height) {
  int side = std::min(kAtlasPageSide, LargestPageSide());
  while (side < LargestPageSide() && (2 * width > side || 2 * height > side)) side *= 2;
  return side;
}

bool MakePageTexture(AtlasPage* page) {
  int format = TextureFormats().slot[page->formatSlot];
  if (!Device() || format == 0) return false;
  page->texture = platform::CreateTexture(Device(), page->side, page->side, 1, 0, format);
  if (!page->texture) return false;
  page->surface = platform::GetTextureSurface(page->texture, 0);
  if (!page->surface) {
    platform::ReleaseTexture(page->texture);
    page->texture = nullptr;
    return false;
  }
  return true;
}

void ReleasePageTexture(AtlasPage* page) {
  if (!page->texture) return;
  ForgetDeviceObjects(page->texture, page->surface);
  platform::ReleaseTexture(page->texture);
  page->texture = nullptr;
  page->surface = nullptr;
}

// The leftmost place in the shelf where width texels are free, or -1: the
// shelf's pictures in order along it, and the first gap between them (or
// after the last) that is wide enough.
int GapIn(const AtlasPage* page, int shelf, int width) {
  struct Span {
    int left, right;
  };
  Span spans[kEntries];
  int count = 0;
  for (const Entry& e : page->entries) {
    if (e.used && e.shelf == shelf) spans[count++] = Span{e.x, e.x + e.width};
  }
  std::sort(spans, spans + count, [](const Span& a, const Span& b) { return a.left < b.left; });
  int cursor = 0;
  for (int i = 0; i < count; ++i) {
    if (spans[i].left - cursor >= width) return cursor;
    cursor = std::max(cursor, spans[i].right);
  }
  return page->side - cursor >= width ? cursor : -1;
}

// A shelf and place for a width x height rectangle in the page: the lowest
// fitting shelf that is not much higher than the rectangle (any height when
// the shelf is empty), else a new shelf below the others.
bool FindPlace(AtlasPage* page, int width, int height, int* shelfOut, int* xOut) {
  int bestShelf = -1, bestX = -1;
  for (int s = 0; s < page->shelfCount; ++s) {
    const Shelf& shelf = page->shelves[s];
    if (shelf.height < height) continue;
    if (shelf.pictures > 0 && shelf.height > height + height / 2) continue;
    if (bestShelf >= 0 && page->shelves[bestShelf].height <= shelf.height) continue;
    int x = GapIn(page, s, width);
    if (x < 0) continue;
    bestShelf = s;
    bestX = x;
  }
  if (bestShelf < 0) {
    int top = page->shelfCount > 0
                  ? page->shelves[page->shelfCount - 1].y + page->shelves[page->shelfCount - 1].height
                  : 0;
    if (page->shelfCount >= kShelves || top + height > page->side || width > page->side) return false;
    Shelf& shelf = page->shelves[page->shelfCount];
    shelf.y = top;
    shelf.height = height;
    shelf.pictures = 0;
    shelf.freshFrom = top >= page->shelvedBottom ? 0 : page->side;
    page->shelvedBottom = std::max(page->shelvedBottom, top + height);
    bestShelf = page->shelfCount++;
    bestX = 0;
  }
  *shelfOut = bestShelf;
  *xOut = bestX;
  return true;
}

// Zero bytes over a rectangle of the page, as a fresh texture holds.
bool ZeroRect(AtlasPage* page, int x, int y, int width, int height) {
  const ColorFormat* format = ColorFormatForD3DFormat(TextureFormats().slot[page->formatSlot]);
  if (!format || !page->texture) return false;
  FlushDrawBatch();  // draws still waiting may show what was here
  platform::WindowRect rect{x, y, x + width, y + height};
  platform::LockedRect locked{};
  if (!platform::LockTexture(page->texture, 0, &rect, &locked)) return false;
  for (int row = 0; row < height; ++row) {
    memset(static_cast<uint8_t*>(locked.bits) + static_cast<ptrdiff_t>(row) * locked.pitch, 0,
           static_cast<size_t>(width) * format->bytesPerPixel);
  }
  platform::UnlockTexture(page->texture, 0);
  return true;
}

AtlasPage* NewPage(int formatSlot, int side) {
  auto* page = static_cast<AtlasPage*>(AllocMemoryZeroed(sizeof(AtlasPage), "", __LINE__));
  if (!page) return nullptr;
  page->formatSlot = formatSlot;
  page->side = side;
  if (!MakePageTexture(page)) {
    FreeMemory(page);
    return nullptr;
  }
  // Appended, so that older pages are filled first.
  AtlasPage** at = &pages;
  while (*at) at = &(*at)->next;
  *at = page;
  return page;
}

void DropPage(AtlasPage* page) {
  for (AtlasPage** at = &pages; *at; at = &(*at)->next) {
    if (*at == page) {
      *at = page->next;
      break;
    }
  }
  ReleasePageTexture(page);
  FreeMemory(page);
}

// Takes the place in the page for the tile; false when the page's list is
// full or zeroing the place failed.
bool Settle(AtlasPage* page, int shelfIndex, int x, int width, int height, TextureTile* tile) {
  int entry = -1;
  for (int i = 0; i < kEntries; ++i) {
    if (!page->entries[i].used) {
      entry = i;
      break;
    }
  }
  if (entry < 0) return false;
  Shelf& shelf = page->shelves[shelfIndex];
  if (x < shelf.freshFrom && !ZeroRect(page, x, shelf.y, width, height)) return false;
  shelf.freshFrom = std::max(shelf.freshFrom, x + width);
  shelf.pictures += 1;
  page->pictures += 1;
  page->entries[entry] = Entry{x, shelf.y, width, height, shelfIndex, 1};
  tile->page = page;
  tile->pageEntry = entry;
  tile->pageX = x + 1;
  tile->pageY = shelf.y + 1;
  tile->textureWidth = tile->textureHeight = page->side;
  tile->texture = page->texture;
  tile->surface = page->surface;
  return true;
}

// Gives back shelves emptied at the bottom of the page, and joins empty
// neighbours elsewhere into one, so that emptied rows can take pictures of
// any height that fits them instead of splintering the page.
void TrimShelves(AtlasPage* page) {
  for (int s = 0; s + 1 < page->shelfCount;) {
    Shelf& shelf = page->shelves[s];
    const Shelf& next = page->shelves[s + 1];
    if (shelf.pictures != 0 || next.pictures != 0) {
      ++s;
      continue;
    }
    shelf.height += next.height;
    shelf.freshFrom = std::max(shelf.freshFrom, next.freshFrom);
    for (int k = s + 1; k + 1 < page->shelfCount; ++k) page->shelves[k] = page->shelves[k + 1];
    page->shelfCount -= 1;
    for (Entry& e : page->entries) {
      if (e.used && e.shelf > s) e.shelf -= 1;
    }
  }
  while (page->shelfCount > 0 && page->shelves[page->shelfCount - 1].pictures == 0)
    page->shelfCount -= 1;
}

}  // namespace

void UseImageAtlas(int value) { choice = value; }

bool ImageAtlasOn() { return choice < 0 ? platform::UserImageAtlasRequest() : choice != 0; }

bool AtlasTakes(const TextureSet* set, int across, int down) {
  if (!ImageAtlasOn() || across != 1 || down != 1) return false;
  if (set->drawTarget || set->compressedKind != 0 || set->mipLevels != 1 || set->systemCopy) return false;
  int side = LargestPageSide();
  return side >= kSmallestPage && set->width + 2 <= side && set->height + 2 <= side;
}

int PlaceInAtlas(TextureSet* set, TextureTile* tile) {
  const int width = set->width + 2, height = set->height + 2;
  for (AtlasPage* page = pages; page; page = page->next) {
    if (page->formatSlot != set->formatSlot || !page->texture) continue;
    int shelf, x;
    if (!FindPlace(page, width, height, &shelf, &x)) continue;
    if (Settle(page, shelf, x, width, height, tile)) return 0;
    TrimShelves(page);  // a shelf opened for nothing
  }
  AtlasPage* page = NewPage(set->formatSlot, PageSideFor(width, height));
  if (!page) return -1;
  int shelf, x;
  if (!FindPlace(page, width, height, &shelf, &x) || !Settle(page, shelf, x, width, height, tile)) {
    DropPage(page);
    return -1;
  }
  return 0;
}

void RemoveFromAtlas(TextureTile* tile) {
  AtlasPage* page = tile->page;
  if (!page) return;
  tile->page = nullptr;
  tile->texture = nullptr;
  tile->surface = nullptr;
  if (tile->pageEntry < 0 || tile->pageEntry >= kEntries || !page->entries[tile->pageEntry].used) return;
  Entry& entry = page->entries[tile->pageEntry];
  entry.used = 0;
  page->shelves[entry.shelf].pictures -= 1;
  page->pictures -= 1;
  if (page->pictures <= 0) {
    DropPage(page);
    return;
  }
  TrimShelves(page);
}

void ReleaseAtlasTextures() {
  for (AtlasPage* page = pages; page; page = page->next) ReleasePageTexture(page);
}

int RecreateAtlasTextures() {
  int result = 0;
  for (AtlasPage* page = pages; page; page = page->next) {
    if (!page->texture && !MakePageTexture(page)) result = -1;
  }
  return result;
}

void PointTileAtPage(TextureTile* tile) {
  if (!tile->page) return;
  tile->texture = tile->page->texture;
  tile->surface = tile->page->surface;
}

int AtlasPageCount() {
  int count = 0;
  for (AtlasPage* page = pages; page; page = page->next) count += 1;
  return count;
}

int AtlasPageSide(const AtlasPage* page) { return page ? page->side : 0; }
int AtlasPageSlot(const AtlasPage* page) { return page ? page->formatSlot : -1; }

}  // namespace tesra::graphics
