// The system font list on fontconfig, and glyph contours read with FreeType.
#include "kx/kxfontlook.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

struct FontEntry {
    std::string name; // display name
    std::string file; // full path
};

std::string FontDisplayName(const char* family, const char* style) {
    std::string name = family ? family : "";
    if (style && *style && strcasecmp(style, "Regular") != 0 && strcasecmp(style, "Book") != 0 &&
        strcasecmp(style, "Normal") != 0) {
        name += ' ';
        name += style;
    }
    return name;
}

// The installed outline fonts, ordered by display name then file so that lookups are repeatable.
std::vector<FontEntry> FontList() {
    std::vector<FontEntry> list;
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) {
        return list;
    }
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* set = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FILE, FC_OUTLINE, nullptr);
    FcFontSet* fonts = (pattern && set) ? FcFontList(config, pattern, set) : nullptr;
    for (int i = 0; fonts && i < fonts->nfont; i++) {
        FcChar8* family = nullptr;
        FcChar8* style = nullptr;
        FcChar8* file = nullptr;
        FcBool outline = FcFalse;
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch ||
            FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch) {
            continue;
        }
        if (FcPatternGetBool(fonts->fonts[i], FC_OUTLINE, 0, &outline) == FcResultMatch && !outline) {
            continue;
        }
        FcPatternGetString(fonts->fonts[i], FC_STYLE, 0, &style);
        list.push_back(
            {FontDisplayName(reinterpret_cast<const char*>(family), reinterpret_cast<const char*>(style)),
             reinterpret_cast<const char*>(file)});
    }
    if (fonts) {
        FcFontSetDestroy(fonts);
    }
    if (set) {
        FcObjectSetDestroy(set);
    }
    if (pattern) {
        FcPatternDestroy(pattern);
    }
    FcConfigDestroy(config);
    std::sort(list.begin(), list.end(), [](const FontEntry& a, const FontEntry& b) {
        return a.name != b.name ? a.name < b.name : a.file < b.file;
    });
    return list;
}

std::string FileOfPath(const std::string& path) {
    size_t cut = path.find_last_of("\\/");
    if (cut != std::string::npos) {
        return path.substr(cut + 1);
    }
    if (path.size() > 2 && path[1] == ':') {
        return path.substr(2);
    }
    return path;
}

} // namespace

KX_API int32_t KxAppGetFontName(KxApp*, char* result, const char* path) {
    if (!result || !path) {
        return 0;
    }
    std::string part = FileOfPath(std::string(path, strnlen(path, 4096)));
    if (part.size() > 259) {
        part.resize(259);
    }
    for (const FontEntry& e : FontList()) {
        std::string file = FileOfPath(e.file);
        if (!file.empty() && file.size() <= part.size() &&
            strncasecmp(file.c_str(), part.c_str(), file.size()) == 0) {
            size_t n = std::min<size_t>(e.name.size(), 255);
            memcpy(result, e.name.data(), n);
            result[n] = 0;
            return 1;
        }
    }
    return 0;
}

KX_API int32_t KxAppGetFontFile(KxApp*, char* result, const char* name) {
    if (!result) {
        return 0;
    }
    result[0] = 0;
    if (!name) {
        return 0;
    }
    std::string face(name, strnlen(name, 4096));
    size_t comma = face.find(',');
    face = face.substr(0, comma != std::string::npos ? comma : face.find(" ("));
    // An empty name names no font.
    if (face.empty() || face.size() > 259) {
        return 0;
    }
    for (const FontEntry& e : FontList()) {
        std::string entry = e.name.substr(0, e.name.find(" ("));
        if (entry.size() >= face.size() && strncasecmp(entry.c_str(), face.c_str(), face.size()) == 0) {
            if (e.file.size() >= static_cast<size_t>(KX_FONTFILE_MAX)) {
                continue;
            }
            memcpy(result, e.file.c_str(), e.file.size() + 1);
            return 1;
        }
    }
    return 0;
}

KX_EXPORT int32_t KxGlyphContours(const char* fontFile, uint32_t code, std::vector<KxGlyphContour>* out,
                                  double* advance) {
    if (!fontFile || !out || code > 0x10FFFF) {
        return 0;
    }
    out->clear();
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) {
        return 0;
    }
    int32_t ok = 0;
    FT_Face face = nullptr;
    if (FT_New_Face(lib, fontFile, 0, &face) == 0) {
        FT_UInt glyph = FT_Get_Char_Index(face, code);
        double em = face->units_per_EM > 0 ? face->units_per_EM : 1000.0;
        if (glyph != 0 && FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) == 0 &&
            face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
            const FT_Outline& o = face->glyph->outline;
            int first = 0;
            ok = 1;
            for (int c = 0; c < o.n_contours; c++) {
                int last = o.contours[c];
                if (last < first || last >= o.n_points) {
                    ok = 0;
                    break;
                }
                KxGlyphContour contour;
                for (int i = first; i <= last; i++) {
                    int tag = FT_CURVE_TAG(o.tags[i]);
                    int32_t kind = tag == FT_CURVE_TAG_ON ? 0 : (tag == FT_CURVE_TAG_CONIC ? 1 : 2);
                    contour.points.push_back({o.points[i].x / em, o.points[i].y / em, kind});
                }
                out->push_back(std::move(contour));
                first = last + 1;
            }
            if (!ok) {
                out->clear();
            } else if (advance) {
                *advance = double(face->glyph->metrics.horiAdvance) / em;
            }
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
    return ok;
}

KX_EXPORT std::vector<uint32_t> KxUtf8CodePoints(const char* text, size_t maxCount) {
    std::vector<uint32_t> codes;
    if (!text) {
        return codes;
    }
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    while (*s && codes.size() < maxCount) {
        unsigned char b = *s;
        int more = b < 0x80                   ? 0
                   : (b >= 0xC2 && b <= 0xDF) ? 1
                   : (b >= 0xE0 && b <= 0xEF) ? 2
                   : (b >= 0xF0 && b <= 0xF4) ? 3
                                              : -1;
        if (more < 0) {
            codes.push_back(0xFFFD);
            s++;
            continue;
        }
        uint32_t cp = more == 0 ? b : (b & (0x3F >> more));
        int i = 1;
        for (; i <= more; i++) {
            if ((s[i] & 0xC0) != 0x80) {
                break;
            }
            cp = (cp << 6) | (s[i] & 0x3F);
        }
        bool bad = i <= more || (more == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
                   (more == 3 && (cp < 0x10000 || cp > 0x10FFFF));
        codes.push_back(bad ? 0xFFFD : cp);
        s += bad ? (i > 1 ? i : 1) : more + 1;
    }
    return codes;
}
