// The pictures built into the program decode as the window expects them.
#include "embedded_pictures.h"

#include <gtest/gtest.h>
#include <wx/ffile.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include <string>

// Compares each built-in picture byte for byte with its source file, then decodes it from memory
// and checks size and alpha channel. A failed ASSERT leaves the whole test, so later pictures go
// unchecked.
TEST(EmbeddedPictures, DecodeWithTheirSizes) {
  const struct {
    const char* name;
    const char* data;
    unsigned int length;
    const char* source;
    wxBitmapType type;
    int width, height;
  } pictures[] = {
      {"splash", palomet_splashscreen, palomet_splashscreen_length, PALOMET_RESOURCES "/splash.png",
       wxBITMAP_TYPE_PNG, 350, 199},
      {"icon", palomet_icon, palomet_icon_length, PALOMET_RESOURCES "/icon.ico", wxBITMAP_TYPE_ICO,
       32, 32},
  };
  for (const auto& p : pictures) {
    SCOPED_TRACE(p.name);
    // Also keeps the unsigned `length - 1` below from wrapping around at 0.
    ASSERT_GT(p.length, 1u);
    // The length counts one zero byte behind the file's own bytes.
    EXPECT_EQ(p.data[p.length - 1], '\0');
    wxFFile file(p.source, "rb");
    ASSERT_TRUE(file.IsOpened());
    std::string source(file.Length(), '\0');
    ASSERT_EQ(file.Read(&source[0], source.size()), source.size());
    // The explicit length matters: picture data may hold zero bytes, which would end a C string
    // early.
    EXPECT_EQ(std::string(p.data, p.length - 1), source);

    wxMemoryInputStream in(p.data, p.length - 1);
    wxImage image;
    // Needs the PNG and ICO handlers that the test main registers before the tests run.
    ASSERT_TRUE(image.LoadFile(in, p.type));
    EXPECT_EQ(image.GetWidth(), p.width);
    EXPECT_EQ(image.GetHeight(), p.height);
    EXPECT_TRUE(image.HasAlpha());
  }
}
