// One supported chat app as the page sees it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quelm::chatapps {

// How an entry is made for an app.
enum class Weg {
    konfig,   // by editing the app's configuration file
    befehl,   // through the app's command-line tool
    browser,  // only by the user, in the vendor's web account
};

std::string_view weg_text(Weg weg);

struct ChatApp {
    std::string id;
    std::string name;
    bool gefunden = false;
    bool eingetragen = false;
    Weg weg = Weg::konfig;
    std::string hinweis;

    friend bool operator==(const ChatApp&, const ChatApp&) = default;
};

// Compact JSON, keys in the order id, name, gefunden, eingetragen, weg,
// hinweis; the list as an array in its own order.
std::string als_json(const ChatApp& app);
std::string als_json(const std::vector<ChatApp>& apps);

}  // namespace quelm::chatapps
