// Reading the package file with toml++ and merging it under the command line's options.
#include "pack/authoring/package_file.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <toml++/toml.h>

#include "pack/host_io/pack_io.h"
#include "pack/host_io/safe_file.h"
#include "pack/authoring/toml_nesting.h"

namespace {

// A mistake in one entry: the entry is left out, the error noted, and the reading goes on with
// the next entry, so that one run names every mistake.
struct EntryFault {
    // The position as Reader::place builds it: the package file's path, the line and the column,
    // for example "game.toml:12:8".
    std::string where;
    std::string text;
};

namespace fs = std::filesystem;

// Whether path, its links resolved, lies inside root (itself resolved). A path whose links
// cannot be resolved (a loop, a folder that cannot be searched) cannot be opened either: it is
// judged as written, and its reading reports why it fails.
bool insideFolder(const fs::path& path, const fs::path& root) {
    std::error_code error;
    // Made absolute first: a relative path whose first part does not exist would stay relative.
    fs::path absolute = fs::absolute(path, error).lexically_normal();
    // Only the part of the path that exists has its links resolved and the rest is appended as
    // written, so an output that has not been written yet can be judged too.
    fs::path resolved = fs::weakly_canonical(absolute, error);
    if (error) {
        resolved = absolute;
    }
    // Compared part by part, not as text: with root /work/game, the path /work/game2/a.txt differs
    // at the last part of root and is outside, although its text begins with that of root.
    auto [rootEnd, pathAt] =
        std::mismatch(root.begin(), root.end(), resolved.begin(), resolved.end());
    // Root used up means that every part of it matched. The root itself therefore counts as
    // inside.
    return rootEnd == root.end();
}

// Turns TOML nodes into the package's structures. Its methods change nothing in the reader and
// report a mistake by throwing EntryFault, so they must run inside readEntry, which notes the
// fault.
struct Reader {
    std::string path;
    // The folder as it was given, links unresolved. It is empty when the package file was named
    // without a folder, and joined paths then stay relative to the current directory.
    fs::path folder;
    fs::path root;   // the folder with its links resolved: what every path must stay inside

    std::string place(const toml::source_region& region) const {
        return path + ":" + std::to_string(region.begin.line) + ":" +
               std::to_string(region.begin.column);
    }

    // Never returns, so callers may dereference an optional or a pointer right after the check
    // that calls it.
    [[noreturn]] void fail(const toml::node& node, const std::string& text) const {
        throw EntryFault{place(node.source()), text};
    }

    // For a fault in the key itself, such as an unknown name: the place told is that of the key,
    // not of its value.
    [[noreturn]] void fail(const toml::key& key, const std::string& text) const {
        throw EntryFault{place(key.source()), text};
    }

    // The exact form converts nothing: a number or an unquoted TOML date is refused, so date must
    // be written in quotes.
    std::string text(const toml::node& node, const std::string& key) const {
        std::optional<std::string> value = node.value_exact<std::string>();
        if (!value) {
            fail(node, key + " must be a string");
        }
        return *value;
    }

    // Exact again: 1 or "true" is not taken for true.
    bool flag(const toml::node& node, const std::string& key) const {
        std::optional<bool> value = node.value_exact<bool>();
        if (!value) {
            fail(node, key + " must be true or false");
        }
        return *value;
    }

    // A path of the file, taken from the package file's folder and kept inside it: a package
    // file from elsewhere must not be able to read or replace the author's other files.
    std::string pathOf(const toml::node& node, const std::string& key) const {
        std::string value = text(node, key);
        if (value.empty()) {
            fail(node, key + " is empty");
        }
        fs::path given(value);
        // Tested before the join, because joining an absolute path to folder would drop folder
        // altogether. Such a path is refused even when it points into the folder.
        if (given.is_absolute()) {
            fail(node, key + " \"" + value + "\" is not inside the package file's folder: give "
                       "a path relative to it");
        }
        // Any ".." is folded away in the text first, so "sub/../a.txt" becomes "a.txt". The path
        // judged below is the very one that is returned.
        fs::path full = (folder / given).lexically_normal();
        if (!insideFolder(full, root)) {
            fail(node, key + " \"" + value + "\" leads outside the package file's folder");
        }
        return full.string();
    }

    // An earlier version's directory is read entry by entry, links followed: none may lead out.
    void checkEntriesInside(const toml::node& node, const std::string& dir) const {
        // The error_code forms are used because a filesystem exception would not be an EntryFault
        // and would pass through readEntry, ending the reading of the other entries.
        std::error_code error;
        for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
            // An ordinary entry lies where dir itself lies, which pathOf has already judged, so
            // only links are looked at. A link to somewhere else within the root is allowed.
            if (it->is_symlink(error) && !insideFolder(it->path(), root)) {
                fail(node, "dir \"" + dir + "\" holds \"" + it->path().filename().string() +
                               "\", a link that leads outside the package file's folder");
            }
        }
    }

    // Accepts the short form, a plain string, and the table form. Both fill path with the joined
    // path to open and source with the text as the author wrote it.
    BuildFile fileOf(const toml::node& node) const {
        BuildFile file;
        file.where = place(node.source());
        if (node.is_string()) {
            file.path = pathOf(node, "a file");
            // The dereference cannot fail: pathOf has gone through text, which throws for anything
            // but a string.
            file.source = *node.value_exact<std::string>();
            return file;
        }
        const toml::table* table = node.as_table();
        if (table == nullptr) {
            fail(node, "a file is a path or a table { source = \"...\", name = \"...\", "
                       "store = true }");
        }
        // toml++ keeps a table's keys sorted, not in source order, so nothing in this loop may
        // depend on which key the author wrote first.
        for (auto&& [key, value] : *table) {
            std::string name(key.str());
            if (name == "source") {
                file.path = pathOf(value, "source");
                file.source = *value.value_exact<std::string>();
            } else if (name == "name") {
                file.name = text(value, "name");
                file.nameWhere = place(value.source());
                if (file.name.empty()) {
                    fail(value, "name is empty: leave it out for the source's own name");
                }
            } else if (name == "store") {
                file.store = flag(value, "store");
            } else {
                fail(key, "unknown key \"" + name + "\" in a file (source, name, store)");
            }
        }
        // An empty path can only mean that the source key was absent, since pathOf refuses an
        // empty value.
        if (file.path.empty()) {
            fail(node, "a file table needs its source");
        }
        return file;
    }

    // One entry of an [[accept]] table's files or exclude: a name (a path below the version's
    // directory), or for files a table { source = "...", name = "..." } naming a file that was
    // installed under another name.
    AcceptedFile acceptedFileOf(const toml::node& node, const std::string& key,
                                const std::string& dir) const {
        AcceptedFile file;
        file.where = place(node.source());
        const toml::table* table = node.as_table();
        // A table under exclude fails this test, is not a string either, and so ends in the last
        // branch, whose message offers tables for files only.
        if (table != nullptr && key == "files") {
            for (auto&& [entryKey, value] : *table) {
                std::string name(entryKey.str());
                if (name == "source") {
                    file.source = text(value, "source");
                } else if (name == "name") {
                    file.name = text(value, "name");
                } else {
                    fail(entryKey, "unknown key \"" + name + "\" in a file of [[accept]] "
                                   "(source, name)");
                }
            }
            if (file.source.empty()) {
                fail(node, "a file table of [[accept]] needs its source");
            }
        } else if (node.is_string()) {
            file.source = text(node, key);
        } else {
            fail(node, key + " of [[accept]] lists names" +
                           (key == "files" ? " or tables { source = \"...\", name = \"...\" }" : ""));
        }
        // A version given by its installer has an empty dir, so there is no folder to judge the
        // name against.
        if (!dir.empty()) {
            // The bound is the package file's folder, not dir: with dir "v1", the name
            // "../v2/A.TXT" becomes v2/A.TXT and passes. An absolute name would replace dir in the
            // join, hence its own test.
            fs::path full = (fs::path(dir) / file.source).lexically_normal();
            if (fs::path(file.source).is_absolute() || !insideFolder(full, root)) {
                fail(node, key + " \"" + file.source + "\" leads outside the package file's folder");
            }
        }
        return file;
    }

    AcceptedVersion acceptOf(const toml::node& node) const {
        const toml::table* table = node.as_table();
        if (table == nullptr) {
            fail(node, "accept is a list of tables [[accept]] with label and dir or installer");
        }
        AcceptedVersion version;
        version.where = place(node.source());
        // Kept apart from the label's text, so that an empty label still counts as given.
        bool hasLabel = false;
        // The two lists are only remembered during the loop and read after it, because their
        // entries are judged against version.dir. Null means the key is absent, which differs from
        // an empty list.
        const toml::node* files = nullptr;
        const toml::node* exclude = nullptr;
        for (auto&& [key, value] : *table) {
            std::string name(key.str());
            if (name == "label") {
                version.label = text(value, "label");
                hasLabel = true;
            } else if (name == "dir") {
                version.dir = pathOf(value, "dir");
                checkEntriesInside(value, version.dir);
            } else if (name == "installer") {
                version.installer = pathOf(value, "installer");
            } else if (name == "files") {
                files = &value;
            } else if (name == "exclude") {
                exclude = &value;
            } else {
                fail(key, "unknown key \"" + name + "\" in [[accept]] (label, dir, installer, "
                          "files, exclude)");
            }
        }
        // Equal emptiness means both or neither was given. With only dir set, the comparison is
        // false == true, and the entry passes.
        if (!hasLabel || version.dir.empty() == version.installer.empty()) {
            fail(node, "[[accept]] needs a label, and either dir or installer");
        }
        if (files != nullptr && exclude != nullptr) {
            fail(*exclude, "[[accept]] takes files or exclude, not both: files names every file "
                           "that identifies the version");
        }
        // At most one of the two is set by now, so the loop fills either files or exclude, never
        // both.
        for (const toml::node* list : {files, exclude}) {
            if (list == nullptr) {
                continue;
            }
            std::string key = list == files ? "files" : "exclude";
            const toml::array* items = list->as_array();
            if (items == nullptr) {
                fail(*list, key + " of [[accept]] must be a list");
            }
            for (const toml::node& item : *items) {
                (list == files ? version.files : version.exclude)
                    .push_back(acceptedFileOf(item, key, version.dir));
            }
        }
        // True for an empty list as well, so "files = []" can be told from no files key.
        version.hasFiles = files != nullptr;
        return version;
    }
};

// Runs read, noting its fault: a mistake in one entry leaves the others to be read and judged.
template <typename Read>
void readEntry(BuildErrors* errors, Read&& read) {
    // Only EntryFault is caught; a PackError or any other exception goes on to the caller. Calls
    // nest: a fault in one list item is caught by the item's own call and never reaches the one
    // around the whole key.
    try {
        read();
    } catch (const EntryFault& fault) {
        noteError(errors, fault.where, fault.text, PACK_EXIT_USAGE);
    }
}

// Stores one top-level key in values, never in the command line's package. The has flags and the
// places are set only after the value has been accepted, so a refused value does not count as
// given.
void readKey(const Reader& reader, const toml::key& key, const toml::node& node,
             Package* values, BuildErrors* errors) {
    std::string name(key.str());
    if (name == "output") {
        values->output = reader.pathOf(node, "output");
    } else if (name == "default-dir") {
        values->defaultDir = reader.text(node, "default-dir");
        values->defaultDirWhere = reader.place(node.source());
        values->hasDefaultDir = true;
    } else if (name == "messages") {
        values->messagesPath = reader.pathOf(node, "messages");
    } else if (name == "date") {
        std::string why;
        if (!parseBuildDate(reader.text(node, "date"), &values->date, &why)) {
            reader.fail(node, why);
        }
        values->dateWhere = reader.place(node.source());
    } else if (name == "required-kb") {
        // The range is tested on the 64-bit value, before the cast: 32767 is the most an int16_t
        // holds, and 65536 would otherwise turn into 0.
        std::optional<int64_t> value = node.value_exact<int64_t>();
        if (!value || *value < 0 || *value > 32767) {
            reader.fail(node, "required-kb must be a whole number from 0 to 32767");
        }
        values->archive.requiredKb = (int16_t)*value;
        values->hasRequiredKb = true;
    } else if (name == "store") {
        values->archive.store = reader.flag(node, "store");
    } else if (name == "files") {
        const toml::array* list = node.as_array();
        if (list == nullptr) {
            reader.fail(node, "files must be a list");
        }
        for (const toml::node& item : *list) {
            // The push happens only once fileOf has returned, so a faulty entry leaves no
            // half-filled element. Of three files with a mistake in the second, the first and
            // third are kept and one error is noted.
            readEntry(errors, [&] { values->files.push_back(reader.fileOf(item)); });
        }
    } else if (name == "accept") {
        const toml::array* list = node.as_array();
        if (list == nullptr) {
            reader.fail(node, "accept is a list of tables [[accept]] with label and dir");
        }
        for (const toml::node& item : *list) {
            readEntry(errors, [&] { values->accepted.push_back(reader.acceptOf(item)); });
        }
    } else {
        reader.fail(key, "unknown key \"" + name + "\" (the keys are output, default-dir, "
                         "messages, date, required-kb, store, files and [[accept]])");
    }
}

}  // namespace

// Expects package to hold the command line's options already and fills in only what they left
// open. Mistakes in single entries are noted and the function still returns, so the caller must
// look at errors before using package.
void readPackageFile(const std::string& path, Package* package, BuildErrors* errors) {
    // Read as every input is, so that a missing, unreadable or endless file is told alike.
    std::vector<uint8_t> bytes = readInputFile(path, PACK_LIMIT_PACKAGE_FILE, "a package file");
    fs::path folder = fs::path(path).parent_path();
    std::error_code unresolved;
    // A bare file name has an empty parent path, which cannot be resolved, so "." stands in for it
    // here; folder itself stays empty.
    fs::path root = fs::canonical(folder.empty() ? fs::path(".") : folder, unresolved);
    if (unresolved) {
        throw PackError(PACK_EXIT_DAMAGED, path + ": cannot resolve its folder: " +
                                               unresolved.message());
    }
    Reader reader{path, folder, root};
    TomlPlace deep;
    if (!tomlNestingWithin((const char*)bytes.data(), bytes.size(), TOML_NESTING_LIMIT, &deep)) {
        // Nothing is parsed, so nothing more can be told.
        noteError(errors, path + ":" + std::to_string(deep.line) + ":" + std::to_string(deep.column),
                  "nested deeper than " + std::to_string(TOML_NESTING_LIMIT) +
                      " levels (dotted keys, tables and lists)",
                  PACK_EXIT_USAGE);
        // Relies on stopOnErrors not returning once an error is noted; otherwise the parser below
        // would get the text that was just refused.
        stopOnErrors(*errors);
    }
    // Declared outside the try block because the nodes read below belong to it.
    toml::table table;
    try {
        table = toml::parse(std::string_view((const char*)bytes.data(), bytes.size()), path);
    } catch (const toml::parse_error& error) {
        // Nothing after it can be read.
        noteError(errors, reader.place(error.source()), std::string(error.description()),
                  PACK_EXIT_USAGE);
        stopOnErrors(*errors);
    }

    // What the package file says, before the command line overrides it.
    Package values;
    // Each key gets its own readEntry, so an unknown key or a bad value does not keep the other
    // keys from being read.
    for (auto&& [key, node] : table) {
        // The captures are spelled out because C++17 does not let a lambda capture structured
        // bindings by plain reference.
        readEntry(errors, [&, &key = key, &node = node] { readKey(reader, key, node, &values, errors); });
    }

    // The command line overrides.
    if (package->output.empty()) {
        package->output = values.output;
    }
    // The flag decides, not the text, so an empty directory given on the command line still wins.
    // The place travels with the value, so that later messages point to where it was written.
    if (!package->hasDefaultDir && values.hasDefaultDir) {
        package->defaultDir = values.defaultDir;
        package->hasDefaultDir = true;
        package->defaultDirWhere = values.defaultDirWhere;
    }
    if (package->messagesPath.empty()) {
        package->messagesPath = values.messagesPath;
    }
    // Zero is a valid amount, so the flag is needed: 0 on the command line stays 0 even if the
    // file says 500.
    if (!package->hasRequiredKb && values.hasRequiredKb) {
        package->archive.requiredKb = values.archive.requiredKb;
        package->hasRequiredKb = true;
    }
    if (!package->date.fixed && values.date.fixed) {
        package->date = values.date;
        package->dateWhere = values.dateWhere;
    }
    package->archive.store = package->archive.store || values.archive.store;
    // The list is taken whole or not at all: a single accepted version from the command line sets
    // aside every one in the file, though mistakes in those have been noted by then.
    if (package->accepted.empty()) {
        package->accepted = std::move(values.accepted);
    }
    // The same rule holds for files: the two lists are never joined.
    if (package->files.empty()) {
        package->files = std::move(values.files);
    }
}
