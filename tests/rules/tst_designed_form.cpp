#include "resources/designed_form.h"
#include "rules/codepage.h"
#include "rules_test.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <set>
#include <string>
#include <vector>

// The control table made from the real form1.ui, checked against the file's text by plain
// string search, which shares nothing with the generator's XML reading: every control,
// property and tab stop the table holds stands in the file where it should, and nothing
// in the file is left out.

namespace {

std::string ReadFile(const char* path)
{
    std::string text;
    if (std::FILE* file = std::fopen(path, "rb")) {
        char piece[4096];
        std::size_t got = 0;
        while ((got = std::fread(piece, 1, sizeof piece, file)) > 0)
            text.append(piece, got);
        std::fclose(file);
    }
    return text;
}

std::size_t Count(const std::string& text, const std::string& what)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// The program's text as the .ui writes it: UTF-8, XML's three escapes.
std::string AsUi(const std::string& bytes)
{
    std::string utf8;
    for (const char16_t unit : CodePageToUtf16(bytes)) {
        if (unit == u'&')
            utf8 += "&amp;";
        else if (unit == u'<')
            utf8 += "&lt;";
        else if (unit == u'>')
            utf8 += "&gt;";
        else if (unit < 0x80)
            utf8 += static_cast<char>(unit);
        else if (unit < 0x800)
            utf8 += {static_cast<char>(0xC0 | (unit >> 6)), static_cast<char>(0x80 | (unit & 0x3F))};
        else
            utf8 += {static_cast<char>(0xE0 | (unit >> 12)), static_cast<char>(0x80 | ((unit >> 6) & 0x3F)),
                     static_cast<char>(0x80 | (unit & 0x3F))};
    }
    return utf8;
}

// A widget's own part of the file: from its opening tag to its first child or its end.
std::string OwnPart(const std::string& ui, const DesignedControl& control)
{
    const std::string tag = std::string("<widget class=\"") + control.kind + "\" name=\"" + control.name + "\"";
    const std::size_t start = ui.find(tag);
    if (start == std::string::npos)
        return {};
    const std::size_t child = ui.find("<widget", start + 1);
    const std::size_t end = ui.find("</widget>", start);
    return ui.substr(start, std::min(child, end) - start);
}

std::string Property(const char* name, const std::string& value)
{
    return std::string("<property name=\"") + name + "\">" + value + "</property>";
}

} // namespace

TEST_CASE("holdsEveryControlOfTheFileAsItStands")
{
    const std::string ui = ReadFile(QUORVEX_FORM_UI);
    REQUIRE(!ui.empty());
    const DesignedForm& form = kDesignedForm1;

    // The window is a widget too.
    CHECK(form.controlCount + 1 == Count(ui, "<widget "));
    CHECK(ui.find(std::string("<widget class=\"QWidget\" name=\"") + form.name + "\">") != std::string::npos);
    CHECK(ui.find(Property("windowTitle", "<string>" + AsUi(form.title) + "</string>")) != std::string::npos);

    std::set<std::string> names;
    for (std::size_t i = 0; i < form.controlCount; ++i) {
        const DesignedControl& control = form.controls[i];
        INFO("control: ", std::string(control.name));
        CHECK(names.insert(control.name).second);
        CHECK(control.parent < static_cast<int>(i));
        const std::string own = OwnPart(ui, control);
        REQUIRE(!own.empty());

        const bool page = control.parent >= 0 && std::string(form.controls[control.parent].kind) == "TPageControl";
        if (page) {
            CHECK(own.find("<attribute name=\"title\"><string>" + AsUi(control.text) + "</string></attribute>")
                  != std::string::npos);
        } else {
            char rect[128];
            std::snprintf(rect, sizeof rect, "<rect><x>%d</x><y>%d</y><width>%d</width><height>%d</height></rect>",
                          control.x, control.y, control.width, control.height);
            CHECK(own.find(Property("geometry", rect)) != std::string::npos);
            // Inside what it stands on; a page has the width of its page control.
            int parent = control.parent;
            while (parent >= 0 && form.controls[parent].width == 0)
                parent = form.controls[parent].parent;
            const int parentWidth = parent < 0 ? form.width : form.controls[parent].width;
            CHECK(control.x >= 0);
            CHECK(control.x + control.width <= parentWidth);
            const std::string text = AsUi(control.text);
            CHECK((text.empty() || own.find("<string>" + text + "</string>") != std::string::npos));
        }
        for (const auto& [name, value] : {std::pair{"toolTip", control.hint}, std::pair{"accessibleName", control.accessibleName}}) {
            const std::string shown = std::string("<property name=\"") + name + "\">";
            CHECK((own.find(shown) != std::string::npos) == (*value != '\0'));
            if (*value != '\0')
                CHECK(own.find(Property(name, "<string>" + AsUi(value) + "</string>")) != std::string::npos);
        }
        CHECK((own.find("<property name=\"userMaxLength\" stdset=\"0\"><number>" + std::to_string(control.maxLength)
                        + "</number></property>")
               != std::string::npos)
              == (control.maxLength > 0));
        CHECK((own.find(Property("readOnly", "<bool>true</bool>")) != std::string::npos) == control.readOnly);
        CHECK((own.find(Property("checked", "<bool>true</bool>")) != std::string::npos) == control.checked);
        CHECK((own.find("<property name=\"upperCase\" stdset=\"0\"><bool>true</bool></property>") != std::string::npos)
              == control.upperCase);
        CHECK((own.find("PointingHandCursor") != std::string::npos) == control.handCursor);
        CHECK((own.find("<property name=\"font\"><font><family>" + std::string(control.fontFamily) + "</family>")
               != std::string::npos)
              == (*control.fontFamily != '\0'));
        CHECK((own.find("<property name=\"fontPixelSize\" stdset=\"0\"><number>" + std::to_string(control.fontPixels)
                        + "</number></property>")
               != std::string::npos)
              == (control.fontPixels > 0));
        CHECK((own.find("<bold>true</bold>") != std::string::npos) == (control.fontWeight == 700));
        CHECK((own.find("<bold>false</bold>") != std::string::npos) == (control.fontWeight == 400));
        for (const auto& [name, value] : {std::pair{"maximum", control.maximum}, std::pair{"value", control.value},
                                          std::pair{"singleStep", control.singleStep},
                                          std::pair{"pageStep", control.pageStep},
                                          std::pair{"tickInterval", control.tickInterval}}) {
            if (value != 0)
                CHECK(own.find(Property(name, "<number>" + std::to_string(value) + "</number>")) != std::string::npos);
        }
    }

    // No font of the file is left out.
    CHECK(std::count_if(form.controls, form.controls + form.controlCount,
                        [](const DesignedControl& control) { return *control.fontFamily != '\0'; })
          == static_cast<std::ptrdiff_t>(Count(ui, "<property name=\"font\">")));

    // The tab order, in the file's order of tab stops.
    std::vector<std::string> tabOrder(Count(ui, "<tabstop>"));
    for (std::size_t i = 0; i < form.controlCount; ++i) {
        const int place = form.controls[i].tabOrder;
        if (place >= 0) {
            REQUIRE(static_cast<std::size_t>(place) < tabOrder.size());
            tabOrder[static_cast<std::size_t>(place)] = form.controls[i].name;
        }
    }
    std::string stops;
    for (const std::string& name : tabOrder)
        stops += "<tabstop>" + name + "</tabstop>";
    std::string fileStops;
    for (std::size_t at = ui.find("<tabstop>"); at != std::string::npos; at = ui.find("<tabstop>", at + 1))
        fileStops += ui.substr(at, ui.find("</tabstop>", at) + 10 - at);
    CHECK(stops == fileStops);

    CHECK(form.menuItemCount == Count(ui, "<action "));
    for (std::size_t i = 0; i < form.menuItemCount; ++i) {
        const DesignedMenuItem& item = form.menuItems[i];
        INFO("menu item: ", std::string(item.name));
        CHECK(ui.find(std::string("<action name=\"") + item.name + "\">"
                      + Property("text", "<string>" + AsUi(item.text) + "</string>") + "</action>")
              != std::string::npos);
    }
}
