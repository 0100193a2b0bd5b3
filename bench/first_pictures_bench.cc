// From the wall's launch to its first pictures: a feed of 40 camera-sized
// JPEGs (the photographs of /usr/share/backgrounds/mate, 1600 to 5640
// pixels wide, in turn) over loopback HTTP, the wall in an OpenGL window of
// 1280 x 720 on llvmpipe, timed from the controller opening the wall to the
// first frame in which every cell in view shows its picture. Next to it,
// in the same run and in turns with it, the bare floor: the files of the
// cells in view fetched from a loopback server with libcurl and decoded with
// libjpeg-turbo at the thumbnail edge, one after another on one thread, as
// the wall's one decoding thread takes them. Once with the files as they
// are, their EXIF thumbnails taken out, and once with a 160 x 120 preview
// in each file's EXIF, the way cameras write them. Medians of three rounds
// and the ratio to the floor are printed.

#include <benchmark/benchmark.h>

#include <curl/curl.h>
#include <dirent.h>
#include <jpeglib.h>
#include <libexif/exif-data.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "src/core/app/string_utils.h"
#include "src/core/render/bitmap.h"
#include "src/core/views/wall_cell.h"
#include "src/core/views/wall_layer.h"
#include "tests/support/gl_wall_scene.h"
#include "tests/support/image_files.h"
#include "tests/support/test_http_server.h"

namespace {

using namespace lumetra;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kPictures = 40;
constexpr int kRounds = 3;
constexpr int kMinCameraWidth = 1600;
constexpr int kThumbnailEdge = 256;
constexpr int kPreviewWidth = 160;
constexpr int kPreviewHeight = 120;
constexpr char kPhotoFolder[] = "/usr/share/backgrounds/mate";

// Mesa reads the rasteriser thread count when it makes its first screen.
[[maybe_unused]] const bool kThreadsSet = setenv("LP_NUM_THREADS", "8", 1) == 0;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The JPEG's segments up to the scan, walked: calls |f| with each marker and
// its span (marker included); false when the stream is not a JPEG.
template <typename F>
bool ForEachSegment(const std::string& jpeg, F f) {
  if (jpeg.size() < 4 || static_cast<uint8_t>(jpeg[0]) != 0xFF ||
      static_cast<uint8_t>(jpeg[1]) != 0xD8)
    return false;
  size_t at = 2;
  while (at + 4 <= jpeg.size() && static_cast<uint8_t>(jpeg[at]) == 0xFF) {
    const uint8_t marker = static_cast<uint8_t>(jpeg[at + 1]);
    const size_t length =
        static_cast<uint8_t>(jpeg[at + 2]) << 8 | static_cast<uint8_t>(jpeg[at + 3]);
    if (marker == 0xDA)
      break;
    f(marker, at, 2 + length);
    at += 2 + length;
  }
  return true;
}

struct Size {
  int width = 0, height = 0;
};

Size SizeOf(const std::string& jpeg) {
  Size size;
  ForEachSegment(jpeg, [&](uint8_t marker, size_t at, size_t) {
    if ((marker == 0xC0 || marker == 0xC1 || marker == 0xC2) && at + 9 <= jpeg.size()) {
      size.height = static_cast<uint8_t>(jpeg[at + 5]) << 8 | static_cast<uint8_t>(jpeg[at + 6]);
      size.width = static_cast<uint8_t>(jpeg[at + 7]) << 8 | static_cast<uint8_t>(jpeg[at + 8]);
    }
  });
  return size;
}

// The picture decoded by libjpeg-turbo at the largest reduction that still
// covers |edge| on both sides of the fitted thumbnail; its decoded size.
Size DecodeAtThumbnailSize(const std::string& jpeg, int edge, std::vector<uint8_t>* rgb = nullptr) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr error;
  cinfo.err = jpeg_std_error(&error);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
  Size decoded;
  if (jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK) {
    const double fit =
        std::min(1.0, static_cast<double>(edge) / std::max(cinfo.image_width, cinfo.image_height));
    const int target_w = static_cast<int>(cinfo.image_width * fit),
              target_h = static_cast<int>(cinfo.image_height * fit);
    cinfo.scale_num = 1;
    cinfo.scale_denom = 1;
    for (int d : {8, 4, 2}) {
      if ((static_cast<int>(cinfo.image_width) + d - 1) / d >= target_w &&
          (static_cast<int>(cinfo.image_height) + d - 1) / d >= target_h) {
        cinfo.scale_denom = static_cast<unsigned>(d);
        break;
      }
    }
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    std::vector<uint8_t> row(static_cast<size_t>(cinfo.output_width) * 3);
    if (rgb)
      rgb->resize(static_cast<size_t>(cinfo.output_width) * cinfo.output_height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW out =
          rgb ? rgb->data() + static_cast<size_t>(cinfo.output_scanline) * cinfo.output_width * 3
              : row.data();
      jpeg_read_scanlines(&cinfo, &out, 1);
    }
    decoded = {static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height)};
    jpeg_finish_decompress(&cinfo);
  }
  jpeg_destroy_decompress(&cinfo);
  return decoded;
}

// The file without its EXIF segments, so that no preview rides along.
std::string WithoutExif(const std::string& jpeg) {
  std::string out = jpeg.substr(0, 2);
  size_t end = 2;
  ForEachSegment(jpeg, [&](uint8_t marker, size_t at, size_t span) {
    if (!(marker == 0xE1 && jpeg.compare(at + 4, 4, "Exif") == 0))
      out.append(jpeg, at, span);
    end = at + span;
  });
  out.append(jpeg, end, std::string::npos);
  return out;
}

// The file with a 160 x 120 preview of itself in a fresh EXIF segment.
std::string WithPreview(const std::string& jpeg) {
  std::vector<uint8_t> rgb;
  const std::string bare = WithoutExif(jpeg);
  const Size decoded = DecodeAtThumbnailSize(bare, kThumbnailEdge, &rgb);
  const int dw = decoded.width, dh = decoded.height;
  if (dw <= 0 || dh <= 0)
    return bare;
  const std::string preview = ovtest::EncodeJpeg(kPreviewWidth, kPreviewHeight, [&](int x, int y) {
    const size_t sx = static_cast<size_t>(x * dw / kPreviewWidth),
                 sy = static_cast<size_t>(y * dh / kPreviewHeight);
    const uint8_t* p = &rgb[(sy * static_cast<size_t>(dw) + sx) * 3];
    return ovtest::Rgba{p[0], p[1], p[2], 255};
  });
  ExifData* exif = exif_data_new();
  exif_data_set_byte_order(exif, EXIF_BYTE_ORDER_INTEL);
  exif->data = static_cast<unsigned char*>(malloc(preview.size()));
  std::memcpy(exif->data, preview.data(), preview.size());
  exif->size = static_cast<unsigned int>(preview.size());
  unsigned char* block = nullptr;
  unsigned int block_size = 0;
  exif_data_save_data(exif, &block, &block_size);
  exif_data_unref(exif);
  std::string out = bare.substr(0, 2);
  if (block && block_size + 2 <= 0xFFFF) {
    out += '\xFF';
    out += '\xE1';
    out += static_cast<char>((block_size + 2) >> 8);
    out += static_cast<char>((block_size + 2) & 0xFF);
    out.append(reinterpret_cast<const char*>(block), block_size);
  }
  free(block);
  out.append(bare, 2, std::string::npos);
  return out;
}

// The camera-sized photographs, in turn up to 40 files.
std::vector<std::string> Photographs(bool previews) {
  std::vector<std::string> found;
  for (const char* sub : {"abstract", "desktop", "nature"}) {
    const std::string folder = std::string(kPhotoFolder) + "/" + sub;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
      continue;
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".jpg") == 0)
        found.push_back(folder + "/" + name);
    }
    closedir(dir);
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> originals;
  for (const std::string& path : found) {
    std::string bytes = ReadFile(path);
    if (SizeOf(bytes).width >= kMinCameraWidth)
      originals.push_back(std::move(bytes));
  }
  std::vector<std::string> files;
  for (size_t i = 0; !originals.empty() && files.size() < kPictures; ++i) {
    const std::string& original = originals[i % originals.size()];
    files.push_back(previews ? WithPreview(original) : WithoutExif(original));
  }
  return files;
}

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// Every cell in view has its picture; at least one is in view. |in_view|
// gets the files of the cells in view.
bool CellsInViewShowPictures(ovtest::GlWallScene& scene, std::vector<int>* in_view) {
  WallLayer& wall = scene.wall();
  in_view->clear();
  if (wall.thumbnailScale == 0)
    return false;
  for (size_t i = 0; i < wall.cell_count(); ++i) {
    WallCell* cell = wall.cell(i);
    if (cell->hidden)
      continue;
    // The scene's item i shows file i.
    in_view->push_back(std::stoi(WideToUtf8String(cell->item->guid)));
    if (!cell->thumbnail || cell->thumbnail->state() != Bitmap::kLoaded)
      return false;
  }
  return !in_view->empty();
}

// The wall's launch to its first full frame, in milliseconds; negative when
// the pictures never came. |in_view| gets the files it showed.
double LaunchToPictures(const std::vector<std::string>& files, std::vector<int>* in_view) {
  ovtest::GlWallScene::Options options;
  options.width = kWidth;
  options.height = kHeight;
  options.items = kPictures;
  options.images = static_cast<int>(files.size());
  options.image = [&](int i) { return files[static_cast<size_t>(i)]; };
  options.image_type = "image/jpeg";
  ovtest::GlWallScene scene(options);
  if (!scene.ok())
    return -1;
  bool ready = false;
  if (!scene.TickUntil([&] { return ready = CellsInViewShowPictures(scene, in_view); }) || !ready)
    return -1;
  // The frame drawn after the last picture arrived shows them all.
  scene.Tick(1.0 / 60);
  return Since(scene.launched());
}

size_t Collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// The floor: each of |files| fetched over loopback and decoded at the
// thumbnail edge, one after another; milliseconds, negative on a failure.
double FetchAndDecode(ovtest::TestHttpServer& server, const std::vector<int>& files) {
  CURL* curl = curl_easy_init();
  std::string body;
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  const auto start = std::chrono::steady_clock::now();
  bool ok = true;
  for (size_t k = 0; k < files.size() && ok; ++k) {
    body.clear();
    const std::string url = server.Url("/t/" + std::to_string(files[k]) + ".jpg");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    ok = curl_easy_perform(curl) == CURLE_OK &&
         DecodeAtThumbnailSize(body, kThumbnailEdge).width > 0;
  }
  const double ms = Since(start);
  curl_easy_cleanup(curl);
  return ok ? ms : -1;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void BM_LaunchToFirstPictures(benchmark::State& state) {
  const bool previews = state.range(0) != 0;
  const std::vector<std::string> files = Photographs(previews);
  if (files.size() != kPictures) {
    state.SkipWithError("no photographs under /usr/share/backgrounds/mate");
    return;
  }
  ovtest::TestHttpServer server;
  int64_t bytes = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    server.Route("/t/" + std::to_string(i) + ".jpg",
                 ovtest::TestHttpServer::Response::Text(files[i], "image/jpeg"));
    bytes += static_cast<int64_t>(files[i].size());
  }
  std::vector<double> wall, floor;
  size_t shown = 0;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      std::vector<int> in_view;
      const double w = LaunchToPictures(files, &in_view);
      const double f = w < 0 ? -1 : FetchAndDecode(server, in_view);
      shown = in_view.size();
      if (f < 0 || w < 0) {
        state.SkipWithError("a picture did not arrive");
        return;
      }
      floor.push_back(f);
      wall.push_back(w);
    }
  }
  const double w = Median(wall), f = Median(floor);
  state.counters["launch_to_pictures_ms"] = w;
  state.counters["fetch_and_decode_ms"] = f;
  state.counters["ratio"] = w / f;
  std::printf(
      "%d camera JPEGs (%.1f MB) %s, %zu cells in view: launch to first full frame %.0f ms | floor "
      "(the same %zu files fetched with libcurl, decoded at thumbnail size with libjpeg-turbo, one "
      "thread) "
      "%.0f ms | %.2fx the floor (goal <= 1.5)\n",
      kPictures, static_cast<double>(bytes) / 1e6,
      previews ? "with EXIF previews" : "without previews", shown, w, shown, f, w / f);
  std::fflush(stdout);
}
BENCHMARK(BM_LaunchToFirstPictures)
    ->ArgNames({"previews"})
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
