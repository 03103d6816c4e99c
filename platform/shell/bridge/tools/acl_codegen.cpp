// Turns permission manifests and one capability, written as JSON, into the
// C++ source of the constant access-control tables the program carries.
//
//   acl_codegen --out <file.cpp> --function <qualified::name>
//               --capability <capability.json> <manifest.json>...
//
// A manifest file:
//   {"manifest": "core:window",
//    "commands": ["title", ...],        each gets allow-<c> and deny-<c>,
//                                       '_' written as '-'
//    "permissions": [{"identifier": "allow-ask", "allow": ["message"]}],
//    "default": ["allow-title", ...],   the default set's members
//    "sets": [{"identifier": "...", "permissions": [...]}]}
// A capability file:
//   {"identifier": "...", "description": "...", "windows": ["haupt"],
//    "webviews": [], "local": true, "remote": ["https://.../*"],
//    "permissions": ["core:default", "allow-..."]}
#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "shell/bridge/acl_model.hpp"

namespace {

using nlohmann::json;

std::vector<std::string> names(const json& object, const char* key) {
    if (!object.contains(key)) return {};
    return object.at(key).get<std::vector<std::string>>();
}

std::string permission_name(std::string prefix, std::string command) {
    std::replace(command.begin(), command.end(), '_', '-');
    return prefix + command;
}

void add_permission(shell::Manifest& manifest, shell::Permission permission, const std::string& file) {
    std::string id = permission.identifier;
    if (!manifest.permissions.emplace(id, std::move(permission)).second)
        throw std::runtime_error(file + ": permission \"" + id + "\" is given twice");
}

std::pair<std::string, shell::Manifest> read_manifest(const json& j, const std::string& file) {
    shell::Manifest manifest;
    for (const std::string& command : names(j, "commands")) {
        add_permission(manifest, {permission_name("allow-", command), {command}, {}}, file);
        add_permission(manifest, {permission_name("deny-", command), {}, {command}}, file);
    }
    if (j.contains("permissions")) {
        for (const json& p : j.at("permissions"))
            add_permission(manifest, {p.at("identifier"), names(p, "allow"), names(p, "deny")}, file);
    }
    if (j.contains("default")) manifest.default_set = shell::PermissionSet{"default", "", names(j, "default")};
    if (j.contains("sets")) {
        for (const json& s : j.at("sets")) {
            std::string id = s.at("identifier");
            if (manifest.permissions.contains(id) || id == "default" ||
                !manifest.sets.emplace(id, shell::PermissionSet{id, "", names(s, "permissions")}).second)
                throw std::runtime_error(file + ": set \"" + id + "\" clashes with another entry");
        }
    }
    return {j.at("manifest").get<std::string>(), std::move(manifest)};
}

shell::Capability read_capability(const json& j) {
    return {names(j, "windows"), names(j, "webviews"), j.value("local", false), names(j, "remote"),
            names(j, "permissions")};
}

json read_json(const std::string& file) {
    std::ifstream in(file);
    if (!in) throw std::runtime_error(file + ": cannot be read");
    try {
        return json::parse(in);
    } catch (const json::exception& e) {
        throw std::runtime_error(file + ": " + e.what());
    }
}

std::string literal(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\%03o", c);
            out += buffer;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Writes each distinct array once and hands out its name, so that the 96
// commands with the same five entries share one entry array.
class Emitter {
public:
    std::string names(const std::vector<std::string>& list) {
        if (list.empty()) return "shell::Names{}";
        std::string body;
        for (const auto& n : list) body += literal(n) + ", ";
        return intern("std::string_view", body);
    }

    std::string intern(const std::string& type, const std::string& body) {
        auto [it, fresh] = arrays_.emplace(type + "|" + body, "a" + std::to_string(arrays_.size()));
        if (fresh) out_ << "constexpr " << type << " " << it->second << "[] = {" << body << "};\n";
        return it->second;
    }

    std::string span(const std::string& type, const std::string& body) {
        if (body.empty()) return "{}";
        return intern(type, body);
    }

    std::ostringstream& out() { return out_; }

private:
    std::map<std::string, std::string> arrays_;
    std::ostringstream out_;
};

std::string entries(Emitter& e, const std::vector<shell::EntryText>& list) {
    std::string body;
    for (const auto& entry : list) {
        body += "{" + std::string(entry.remote ? "false" : "true") + ", " + literal(entry.remote.value_or("")) +
                ", " + e.names(entry.windows) + ", " + e.names(entry.webviews) + ", " +
                literal(entry.scope.value_or("")) + "}, ";
    }
    return e.span("shell::EntryRow", body);
}

std::string commands(Emitter& e, const std::map<std::string, std::vector<shell::EntryText>>& map) {
    std::string body;
    for (const auto& [key, list] : map) body += "{" + literal(key) + ", " + entries(e, list) + "}, ";
    return e.span("shell::CommandRow", body);
}

std::string manifests(Emitter& e, const shell::ManifestTable& table) {
    std::string body;
    int defaults = 0;
    for (const auto& [key, m] : table) {
        std::string permissions;
        for (const auto& [id, p] : m.permissions)
            permissions += "{" + literal(id) + ", " + e.names(p.allow) + ", " + e.names(p.deny) + "}, ";
        std::string sets;
        for (const auto& [id, s] : m.sets) sets += "{" + literal(id) + ", " + e.names(s.members) + "}, ";
        std::string default_set = "nullptr";
        if (m.default_set) {
            std::string members = e.names(m.default_set->members);
            default_set = "d" + std::to_string(defaults++);
            e.out() << "constexpr shell::SetRow " << default_set << "{\"default\", " << members << "};\n";
            default_set = "&" + default_set;
        }
        body += "{" + literal(key) + ", " + default_set + ", " + e.span("shell::PermissionRow", permissions) +
                ", " + e.span("shell::SetRow", sets) + "}, ";
    }
    return e.span("shell::ManifestRow", body);
}

std::string generate(const shell::ManifestTable& table, const shell::ResolvedText& resolved,
                     const std::string& function) {
    Emitter e;
    std::string manifest_rows = manifests(e, table);
    std::string allowed = commands(e, resolved.allowed);
    std::string denied = commands(e, resolved.denied);

    auto split = function.rfind("::");
    std::string ns = split == std::string::npos ? "" : function.substr(0, split);
    std::string name = split == std::string::npos ? function : function.substr(split + 2);

    std::ostringstream file;
    file << "// Generated by acl_codegen from the permission manifests and the capability.\n"
            "// Do not edit; change the JSON files instead.\n"
            "#include \"shell/bridge/acl_tables.hpp\"\n\nnamespace {\n\n"
         << e.out().str() << "\n}  // namespace\n\n";
    if (!ns.empty()) file << "namespace " << ns << " {\n\n";
    file << "const shell::AclTables& " << name << "() {\n"
         << "    static constexpr shell::AclTables tables{" << manifest_rows << ", "
         << (resolved.own_acl ? "true" : "false") << ", " << allowed << ", " << denied << "};\n"
         << "    return tables;\n}\n";
    if (!ns.empty()) file << "\n}  // namespace " << ns << "\n";
    return file.str();
}

int run(int argc, char** argv) {
    std::string out, function, capability_file;
    std::vector<std::string> manifest_files;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::runtime_error(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--out") out = value();
        else if (arg == "--function") function = value();
        else if (arg == "--capability") capability_file = value();
        else manifest_files.push_back(arg);
    }
    if (out.empty() || function.empty() || capability_file.empty())
        throw std::runtime_error("usage: acl_codegen --out F --function N --capability C manifests...");

    shell::ManifestTable table;
    for (const std::string& file : manifest_files) {
        auto [key, manifest] = read_manifest(read_json(file), file);
        if (!table.emplace(key, std::move(manifest)).second)
            throw std::runtime_error(file + ": manifest \"" + key + "\" is given twice");
    }
    auto resolved = shell::resolve_capability(table, read_capability(read_json(capability_file)));
    if (!resolved) throw std::runtime_error(capability_file + ": " + resolved.error());

    std::string source = generate(table, resolved.value(), function);
    std::ofstream file(out + ".neu", std::ios::binary);
    file << source;
    file.close();
    if (!file) throw std::runtime_error(out + ": cannot be written");
    if (std::rename((out + ".neu").c_str(), out.c_str()) != 0) throw std::runtime_error(out + ": cannot be replaced");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "acl_codegen: " << e.what() << "\n";
        return 1;
    }
}
