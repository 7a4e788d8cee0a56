#include "win32/save_name.h"

#include <cwctype>

namespace {

std::wstring LeafOf(const std::wstring& path)
{
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// As the shell finds an extension: a last dot in the name with no space after it.
bool HasExtension(const std::wstring& leaf)
{
    const std::size_t dot = leaf.rfind(L'.');
    return dot != std::wstring::npos && leaf.find(L' ', dot) == std::wstring::npos;
}

// File names compare without regard to case.
bool StartsWith(const std::wstring& text, const std::wstring& start)
{
    if (start.size() > text.size())
        return false;
    for (std::size_t i = 0; i < start.size(); ++i) {
        if (std::towlower(text[i]) != std::towlower(start[i]))
            return false;
    }
    return true;
}

} // namespace

std::wstring WithTypedExtension(const std::wstring& result, const std::wstring& typed)
{
    std::wstring name = typed;
    if (name.size() >= 2 && name.front() == L'"' && name.back() == L'"')
        name = name.substr(1, name.size() - 2);
    const std::wstring typedLeaf = LeafOf(name);
    const std::wstring resultLeaf = LeafOf(result);
    if (typedLeaf.empty() || !StartsWith(resultLeaf, typedLeaf))
        return result; // a name the dialog made its own: its result stands
    const std::size_t added = resultLeaf.size() - typedLeaf.size();
    if (HasExtension(typedLeaf))
        return result.substr(0, result.size() - added);
    return added == 0 ? result + L".txt" : result;
}
