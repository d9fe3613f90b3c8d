/*
 * Builds made-up inventory documents in two stages: a seeded generator fills a model of countries,
 * cities and data centres, and small functions then turn parts of that model into JSON. The
 * model's tables refer to one another by index, so entries are only appended, never removed or
 * moved. A delta first rebuilds the base model from the same options and then changes its own
 * copy, which is why its ids match the base document. Each stage draws from one running random
 * state, so adding, removing or reordering a draw can change whatever is drawn after it.
 */
#include "tools/inventorygen/InventoryGenerator.h"

#include <algorithm>
#include <array>
#include <set>
#include <vector>

namespace inventorygen {

using platform::json::Json;

namespace {

// A small, fast generator whose output is fixed by the seed on every platform.
class Random {
public:
    // Any seed works, zero included, because next() adds its step to the state before mixing.
    explicit Random(std::uint64_t seed) : state_(seed) {}

    // Moves the state on by a fixed odd step, then scrambles a copy with shifts, xors and
    // multiplications. The arithmetic is unsigned 64-bit, where overflow wraps by definition, so
    // the sequence is the same everywhere. The standard library's distributions are not used here;
    // their output may differ between implementations.
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // In [0, bound).
    std::int64_t below(std::int64_t bound) { return std::int64_t(next() % std::uint64_t(bound)); }
    // Dropping 11 bits leaves 53, which a double holds exactly, and dividing by 2^53 gives a
    // fraction below 1. For between(-60, 70), a fraction of 0.5 gives -60 + 130 * 0.5 = 5.
    double between(double low, double high) {
        return low + (high - low) * double(next() >> 11) / double(1ull << 53);
    }
    // With 70, the draws 0 to 69 of 0 to 99 count as true. Exactly one draw is used whatever the
    // outcome, so a changed percentage leaves later draws as they were.
    bool chance(int percent) { return below(100) < percent; }
    // Takes one draw per digit, so a different length shifts the draws that follow.
    std::string hex(int digits) {
        static constexpr char alphabet[] = "0123456789abcdef";
        std::string s;
        for (int i = 0; i < digits; ++i)
            s += alphabet[below(16)];
        return s;
    }

private:
    std::uint64_t state_;
};

struct KnownCountry {
    const char* code;
    const char* name;
    double latitude;
    double longitude;
};

// The position in this table becomes the country's index in the model, and its rank is that index
// plus one. Reordering rows therefore changes ranks, city names and the countries that purposes
// list. New rows need a code not already present, since the codes are also used to keep generated
// ones distinct.
constexpr std::array<KnownCountry, 60> knownCountries{{
    {"US", "United States", 38.9, -77.0},
    {"GB", "United Kingdom", 51.5, -0.1},
    {"DE", "Germany", 52.5, 13.4},
    {"FR", "France", 48.9, 2.4},
    {"NL", "Netherlands", 52.4, 4.9},
    {"CA", "Canada", 45.4, -75.7},
    {"AU", "Australia", -35.3, 149.1},
    {"JP", "Japan", 35.7, 139.7},
    {"SG", "Singapore", 1.3, 103.8},
    {"CH", "Switzerland", 46.9, 7.4},
    {"SE", "Sweden", 59.3, 18.1},
    {"NO", "Norway", 59.9, 10.8},
    {"DK", "Denmark", 55.7, 12.6},
    {"FI", "Finland", 60.2, 24.9},
    {"IE", "Ireland", 53.3, -6.3},
    {"ES", "Spain", 40.4, -3.7},
    {"IT", "Italy", 41.9, 12.5},
    {"PT", "Portugal", 38.7, -9.1},
    {"BE", "Belgium", 50.8, 4.4},
    {"AT", "Austria", 48.2, 16.4},
    {"PL", "Poland", 52.2, 21.0},
    {"CZ", "Czechia", 50.1, 14.4},
    {"HU", "Hungary", 47.5, 19.0},
    {"RO", "Romania", 44.4, 26.1},
    {"BG", "Bulgaria", 42.7, 23.3},
    {"GR", "Greece", 38.0, 23.7},
    {"TR", "Turkey", 39.9, 32.9},
    {"IL", "Israel", 31.8, 35.2},
    {"AE", "United Arab Emirates", 24.5, 54.4},
    {"IN", "India", 28.6, 77.2},
    {"KR", "South Korea", 37.6, 127.0},
    {"HK", "Hong Kong", 22.3, 114.2},
    {"TW", "Taiwan", 25.0, 121.6},
    {"MY", "Malaysia", 3.1, 101.7},
    {"TH", "Thailand", 13.8, 100.5},
    {"VN", "Vietnam", 21.0, 105.8},
    {"ID", "Indonesia", -6.2, 106.8},
    {"PH", "Philippines", 14.6, 121.0},
    {"NZ", "New Zealand", -41.3, 174.8},
    {"BR", "Brazil", -15.8, -47.9},
    {"AR", "Argentina", -34.6, -58.4},
    {"CL", "Chile", -33.4, -70.7},
    {"MX", "Mexico", 19.4, -99.1},
    {"CO", "Colombia", 4.7, -74.1},
    {"PE", "Peru", -12.0, -77.0},
    {"ZA", "South Africa", -25.7, 28.2},
    {"EG", "Egypt", 30.0, 31.2},
    {"NG", "Nigeria", 9.1, 7.5},
    {"KE", "Kenya", -1.3, 36.8},
    {"MA", "Morocco", 34.0, -6.8},
    {"UA", "Ukraine", 50.5, 30.5},
    {"EE", "Estonia", 59.4, 24.8},
    {"LV", "Latvia", 56.9, 24.1},
    {"LT", "Lithuania", 54.7, 25.3},
    {"IS", "Iceland", 64.1, -21.9},
    {"LU", "Luxembourg", 49.6, 6.1},
    {"RS", "Serbia", 44.8, 20.5},
    {"HR", "Croatia", 45.8, 16.0},
    {"SK", "Slovakia", 48.1, 17.1},
    {"SI", "Slovenia", 46.1, 14.5},
}};

// The index is the protocol's identity throughout: defaultPort has a parallel table, and
// protocolEntry, locationProtocols and the grouping functions use fixed positions such as 1 for
// TCP and 2 for UDP. Keep them all in step when changing the order.
constexpr std::array<const char*, 4> protocolNames{"IKEV", "TCP", "UDP", "IPSEC"};

// Links between the model's types are indices instead of pointers because the vectors reallocate
// while they grow.
struct Country {
    std::string code;
    std::string name;
    double latitude = 0;
    double longitude = 0;
    std::int64_t rank = 0;
    bool smartDialing = false;
    bool isVirtual = false;
    std::vector<int> cities; // indices into Model::cities
};

struct City {
    std::int64_t id = 0;
    std::string name;
    int country = 0; // index into Model::countries
    // Indices into Model::dataCenters, in the order of the numbers in the data centres' names.
    std::vector<int> dataCenters;
};

struct DataCenter {
    std::int64_t id = 0;
    std::string name;
    std::string ip;
    std::string hostname;
    // Index into Model::cities, not the city's id.
    int city = 0;
    std::int64_t load = 0;
};

struct Model {
    std::vector<Country> countries;
    std::vector<City> cities;
    std::vector<DataCenter> dataCenters;
};

// Lowercases ASCII letters, keeps digits and turns each run of other characters into one dash, so
// "United States City 1" becomes "united-states-city-1". Leading separators vanish because nothing
// has been written yet; a trailing run still leaves one dash.
std::string slug(const std::string& text) {
    std::string s;
    for (char c : text)
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            s += c;
        else if (c >= 'A' && c <= 'Z')
            s += char(c - 'A' + 'a');
        else if (!s.empty() && s.back() != '-')
            s += '-';
    return s;
}

// Only builds the value: the caller must append it to the model and record its index in the city.
// The number is the position within the city, counted from 1, and takes one draw for the load.
DataCenter makeDataCenter(Model& model, int cityIndex, std::int64_t id, int number, Random& rng) {
    const City& city = model.cities[std::size_t(cityIndex)];
    const Country& country = model.countries[std::size_t(city.country)];
    DataCenter dc;
    dc.id = id;
    dc.city = cityIndex;
    dc.name = city.name + " " + std::to_string(number);
    // The low 24 bits of the id become the last three parts, so ids that differ in those bits get
    // different addresses. Id 100000 is 0x0186A0, which gives 10.1.134.160.
    dc.ip = "10." + std::to_string((id >> 16) & 0xFF) + "." + std::to_string((id >> 8) & 0xFF) +
            "." + std::to_string(id & 0xFF);
    // The first data centre of the first city in the US gets
    // "us-united-states-city-1-1.vpn.velmora.test". The city name already carries a number, so the
    // last one tells data centres of the same city apart.
    dc.hostname = slug(country.code) + "-" + slug(city.name) + "-" + std::to_string(number) +
                  ".vpn.velmora.test";
    dc.load = rng.below(100);
    return dc;
}

// Depends on the size and seed alone; the timestamp and reseller fields play no part.
// generateDelta relies on this to get the same countries, cities and ids as the base document.
Model buildModel(const Options& options) {
    const Counts counts = countsFor(options.size);
    Random rng(options.seed);
    Model model;
    std::set<std::string> used;
    // Reserving the whole table up front keeps generated codes clear of it.
    for (const auto& known : knownCountries)
        used.insert(known.code);
    char first = 'A', second = 'A';
    for (int i = 0; i < counts.countries; ++i) {
        Country c;
        if (i < int(knownCountries.size())) {
            const auto& known = knownCountries[std::size_t(i)];
            c.code = known.code;
            c.name = known.name;
            c.latitude = known.latitude;
            c.longitude = known.longitude;
        } else {
            // Further countries get two-letter codes the table does not use.
            std::string code;
            // Walks AA, AB, AC and so on, stepping forward before the test so that a rejected code
            // is not tried again. AE is in the table, so AD is followed by AF. Of the 676 pairs
            // 616 are free, and the largest size needs 190.
            do {
                code = std::string{first, second};
                if (++second > 'Z') {
                    second = 'A';
                    ++first;
                }
            } while (used.count(code));
            used.insert(code);
            c.code = code;
            c.name = "Country " + code;
            // These two draws happen only for generated countries, before the two flags that every
            // country draws.
            c.latitude = rng.between(-60, 70);
            c.longitude = rng.between(-180, 180);
        }
        c.rank = i + 1;
        c.smartDialing = rng.chance(70);
        c.isVirtual = rng.chance(10);
        model.countries.push_back(std::move(c));
    }
    // Cities are dealt out to the countries in turn. With 60 countries and 150 cities, the first
    // 30 countries get three cities and the rest two; city 60 goes back to country 0 as "United
    // States City 2" with id 1060.
    for (int j = 0; j < counts.cities; ++j) {
        City city;
        city.id = 1000 + j;
        city.country = j % counts.countries;
        Country& country = model.countries[std::size_t(city.country)];
        // The size is read before this city is recorded, so the count plus one is its number in
        // the country.
        city.name = country.name + " City " + std::to_string(country.cities.size() + 1);
        // One city is appended per pass, so j is also the index it will have in model.cities.
        country.cities.push_back(j);
        model.cities.push_back(std::move(city));
    }
    // Deals data centres out to cities in turn; the sizes in countsFor give every city four. Their
    // ids start at 100000, well above the city ids, which stay below 3000.
    for (int k = 0; k < counts.dataCenters; ++k) {
        const int cityIndex = k % counts.cities;
        City& city = model.cities[std::size_t(cityIndex)];
        model.dataCenters.push_back(
            makeDataCenter(model, cityIndex, 100000 + k, int(city.dataCenters.size()) + 1, rng));
        // Must follow the call above, which takes the next number from the list's current length.
        city.dataCenters.push_back(k);
    }
    return model;
}

// The two ids match the definitions that generateInventory puts under the root
// "custom_attributes", where ca-load is an int and ca-tier a string. Callers reuse the load slot
// for other numbers, such as a rank or an id, so keep that value numeric.
Json customAttributeValues(std::int64_t load, const std::string& tier) {
    return Json::array(
        {{{"id", "ca-load"}, {"value", load}}, {{"id", "ca-tier"}, {"value", tier}}});
}

// Gives one or two links, the second in about half the cases. The version is a number in the first
// and text in the second, so readers meet both forms. For port 443 the second link uses 444.
Json dnsLinks(std::int64_t port, Random& rng) {
    Json links = Json::array();
    links.push_back({{"dns_id", 1},
                     {"configuration_version", 3},
                     {"multiport_supported", false},
                     {"port_number", port},
                     {"api_endpoint", 1}});
    if (rng.chance(50))
        links.push_back({{"dns_id", 2},
                         {"configuration_version", "3"},
                         {"multiport_supported", true},
                         {"port_number", port + 1},
                         {"api_endpoint", 2}});
    return links;
}

// Parallel to protocolNames, so TCP at index 1 gets 443. The index is not checked and must be
// below 4.
std::int64_t defaultPort(std::size_t protocol) {
    static constexpr std::array<std::int64_t, 4> ports{500, 443, 1194, 4500};
    return ports[protocol];
}

// A protocol entry as locations, channels and groups list it.
Json protocolEntry(std::size_t protocol, Random& rng, bool withDns) {
    Json p = {{"protocol", protocolNames[protocol]}};
    // The port is a number, and text for one protocol: both forms the wire format allows.
    if (protocol == 3)
        p["port_number"] = std::to_string(defaultPort(protocol));
    else
        p["port_number"] = defaultPort(protocol);
    // True for UDP only.
    p["multiport_supported"] = protocol == 2;
    // The random state is touched only here, so an entry without DNS links costs no draw.
    if (withDns)
        p["dns"] = dnsLinks(defaultPort(protocol), rng);
    return p;
}

// Lists all four protocols with DNS links, which takes four draws. UDP also names TCP as the
// protocol to switch to; that nested entry leaves out the links and does not nest further.
Json locationProtocols(Random& rng) {
    Json list = Json::array();
    for (std::size_t i = 0; i < protocolNames.size(); ++i)
        list.push_back(protocolEntry(i, rng, true));
    list[2]["protocol_switch"] = Json::array({protocolEntry(1, rng, false)});
    return list;
}

// Uses no random draws, so a data centre reads the same at the root, in its country and in its
// city.
Json dataCenterJson(const DataCenter& dc) {
    return {{"id", dc.id},
            {"name", dc.name},
            {"ip", dc.ip},
            {"hostname", dc.hostname},
            {"custom_attributes", customAttributeValues(dc.load, "standard")}};
}

// The model links countries to data centres only through cities, so this gathers them city by city
// into one flat list. A country with three cities of four data centres lists twelve.
Json countryJson(const Model& model, const Country& c, Random& rng) {
    Json dcs = Json::array();
    for (int cityIndex : c.cities)
        for (int dc : model.cities[std::size_t(cityIndex)].dataCenters)
            dcs.push_back(dataCenterJson(model.dataCenters[std::size_t(dc)]));
    return {
        {"country", c.code},
        {"name", c.name},
        {"latitude", c.latitude},
        {"longitude", c.longitude},
        {"smart_dialing_supported", c.smartDialing},
        {"acknowledgement_server", "ack-" + slug(c.code) + ".velmora.test"},
        {"data_centers", std::move(dcs)},
        {"protocols", locationProtocols(rng)},
        {"custom_attributes", customAttributeValues(c.rank, c.isVirtual ? "virtual" : "physical")},
        {"rank", c.rank},
        {"is_virtual", c.isVirtual ? 1 : 0}};
}

// Draws its own protocol list, so its DNS links can differ from those of its country.
Json cityJson(const Model& model, const City& city, Random& rng) {
    Json dcs = Json::array();
    for (int dc : city.dataCenters)
        dcs.push_back(dataCenterJson(model.dataCenters[std::size_t(dc)]));
    return {{"id", city.id},
            {"name", city.name},
            {"country", model.countries[std::size_t(city.country)].code},
            {"data_centers", std::move(dcs)},
            {"protocols", locationProtocols(rng)},
            {"custom_attributes", customAttributeValues(city.id % 100, "standard")}};
}

// The short country and city entries that groupings list.
Json countryReference(const Country& c, Random& rng) {
    return {{"country", c.code},
            {"name", c.name},
            {"is_virtual", c.isVirtual ? 1 : 0},
            {"protocols", Json::array({protocolEntry(1, rng, true)})}};
}

// Needs no random state, since it carries no protocols.
Json cityReference(const Model& model, const City& city) {
    return {{"id", city.id},
            {"name", city.name},
            {"country", model.countries[std::size_t(city.country)].code}};
}

// TCP then UDP, one draw each. Elements of a braced list are evaluated left to right by the
// language, which keeps the draw order fixed here and in the other nested lists.
Json groupingProtocols(Random& rng) {
    return Json::array({protocolEntry(1, rng, true), protocolEntry(2, rng, true)});
}

Json channelJson(std::int64_t id, Random& rng) {
    return {{"id", id},
            {"name", "Channel " + std::to_string(id)},
            {"protocols", groupingProtocols(rng)},
            {"custom_attributes", customAttributeValues(id, "channel")}};
}

// Ids count from 1 and select both the name and a window of neighbouring countries. With 60
// countries, id 1 starts at index 7 and lists JP, SG, CH, SE and NO; the modulo wraps the window
// at the end of the table.
Json purposeJson(const Model& model, std::int64_t id, Random& rng) {
    Json countries = Json::array();
    // The cap keeps a country from appearing twice when the model has fewer than five.
    for (std::size_t i = 0; i < std::min<std::size_t>(5, model.countries.size()); ++i)
        countries.push_back(countryReference(
            model.countries[(std::size_t(id) * 7 + i) % model.countries.size()], rng));
    static constexpr std::array<const char*, 3> names{"Streaming", "Gaming", "Privacy"};
    return {{"id", id},
            {"name", names[std::size_t(id - 1) % names.size()]},
            {"countries", std::move(countries)},
            {"protocols", groupingProtocols(rng)},
            {"custom_attributes", customAttributeValues(id, "purpose")}};
}

// Number 1 is the basic package and any other number the premium one. The login and session limits
// are text while the bandwidth is a number. The model needs at least one country, because the
// first is taken without a check.
Json packageJson(const Model& model, int number, Random& rng) {
    Json cities = Json::array();
    // Takes every second city, so indices 0, 2 and 4 in any model of five or more.
    for (std::size_t i = 0; i < std::min<std::size_t>(3, model.cities.size()); ++i)
        cities.push_back(cityReference(model, model.cities[i * 2 % model.cities.size()]));
    return {{"id", "pkg-" + std::to_string(number)},
            {"name", number == 1 ? "Basic" : "Premium"},
            {"multi_login", number == 1 ? "1" : "5"},
            {"session_limit", number == 1 ? "1" : "5"},
            {"concurrent_users", number == 1 ? "1" : "10"},
            {"accounts", "1"},
            {"protocols", groupingProtocols(rng)},
            {"channels", Json::array({channelJson(number, rng)})},
            {"countries", Json::array({countryReference(model.countries[0], rng)})},
            {"cities", std::move(cities)},
            {"purposes", Json::array({purposeJson(model, number, rng)})},
            {"bandwidth", number * 1000},
            {"custom_attributes", customAttributeValues(number, "package")}};
}

// Embeds full package, channel and purpose entries instead of ids. They are built afresh from the
// running random state, so a nested pkg-1 can have other DNS links than the pkg-1 at the root.
// Group 2 names grp-1 as its parent.
Json groupJson(const Model& model, int number, Random& rng) {
    return {{"id", "grp-" + std::to_string(number)},
            {"name", "Group " + std::to_string(number)},
            {"custom_attributes", customAttributeValues(number, "group")},
            {"parent_group_id", number == 1 ? "" : "grp-1"},
            {"protocols", groupingProtocols(rng)},
            {"channels", Json::array({channelJson(number, rng)})},
            {"countries", Json::array({countryReference(model.countries[0], rng)})},
            {"packages", Json::array({packageJson(model, number, rng)})},
            {"cities", Json::array({cityReference(model, model.cities[0])})},
            {"purposes", Json::array({purposeJson(model, number, rng)})}};
}

Json ovpnConfiguration(const std::string& version) {
    Json protocols = Json::array();
    for (const char* name : {"TCP", "UDP"})
        protocols.push_back(
            {{"protocol", name},
             {"configuration", std::string("client\ndev tun\nproto ") +
                                   (name == std::string("TCP") ? "tcp" : "udp") +
                                   "\nremote-cert-tls server\ncipher AES-256-GCM\nverb 3\n"}});
    return {{"configuration_version", version}, {"protocols", std::move(protocols)}};
}

} // namespace

std::optional<Size> parseSize(std::string_view text) {
    if (text == "S" || text == "s")
        return Size::S;
    if (text == "M" || text == "m")
        return Size::M;
    if (text == "L" || text == "l")
        return Size::L;
    // The whole text must match, so an empty string or "small" ends here.
    return std::nullopt;
}

Counts countsFor(Size size) {
    switch (size) {
    case Size::S:
        // Equal to the length of the country table, so this size has no generated countries; the
        // larger ones add 120 and 190.
        return {60, 150, 600};
    case Size::M:
        return {180, 450, 1800};
    case Size::L:
        return {250, 250 * 8, 250 * 8 * 4};
    }
    // Reached only by a value outside the enumerators, which gives zero counts.
    return {};
}

Json generateInventory(const Options& options) {
    const Model model = buildModel(options);
    // A different seed keeps these draws from repeating the sequence that built the model. The
    // sections below share this state, so their order is part of what makes a document repeatable.
    Random rng(options.seed ^ 0x5EED);

    Json doc = Json::object();
    doc["reseller"] = {
        {"id", options.resellerId}, {"Uid", options.resellerUid}, {"updated", false}};
    Json dataCenters = Json::array();
    for (const auto& dc : model.dataCenters)
        dataCenters.push_back(dataCenterJson(dc));
    doc["data_centers"] = std::move(dataCenters);
    Json countries = Json::array();
    for (const auto& c : model.countries)
        countries.push_back(countryJson(model, c, rng));
    doc["countries"] = std::move(countries);
    Json cities = Json::array();
    for (const auto& city : model.cities)
        cities.push_back(cityJson(model, city, rng));
    doc["cities"] = std::move(cities);

    Json protocols = Json::array();
    for (std::size_t i = 0; i < protocolNames.size(); ++i) {
        Json p = protocolEntry(i, rng, true);
        p["multiport_range"] = "1000-2000";
        p["configuration"] = std::string("protocol ") + protocolNames[i];
        p["custom_attributes"] = customAttributeValues(std::int64_t(i), "protocol");
        protocols.push_back(std::move(p));
    }
    doc["protocols"] = std::move(protocols);
    // The password is 24 hex digits from the same random state, so it too repeats for the same
    // seed and size.
    doc["default_account"] =
        Json::array({{{"vpn_username", "velmora-default"}, {"vpn_password", rng.hex(24)}}});
    doc["ovpn_configuration"] = Json::array({ovpnConfiguration("1"), ovpnConfiguration("2")});
    doc["smart_connect"] = Json::array({{{"id", 1},
                                         {"name", "fastest"},
                                         {"title", "Fastest"},
                                         {"protocols", groupingProtocols(rng)}},
                                        {{"id", 2},
                                         {"name", "streaming"},
                                         {"title", "Streaming"},
                                         {"protocols", groupingProtocols(rng)}}});
    doc["channels"] = Json::array({channelJson(1, rng), channelJson(2, rng), channelJson(3, rng)});
    doc["purposes"] = Json::array(
        {purposeJson(model, 1, rng), purposeJson(model, 2, rng), purposeJson(model, 3, rng)});
    doc["packages"] = Json::array({packageJson(model, 1, rng), packageJson(model, 2, rng)});
    doc["groups"] = Json::array({groupJson(model, 1, rng), groupJson(model, 2, rng)});
    doc["dns"] =
        Json::array({{{"hostname", "dns1.velmora.test"}, {"type", "primary"}, {"id", 1}},
                     {{"hostname", "dns2.velmora.test"}, {"type", "secondary"}, {"id", 2}},
                     {{"hostname", "smartdns.velmora.test"}, {"type", "smart"}, {"id", 3}}});
    // Defines the ids and value types that customAttributeValues fills in; change both together.
    doc["custom_attributes"] =
        Json::array({{{"id", "ca-load"}, {"type", "int"}, {"attribute", "load"}},
                     {{"id", "ca-tier"}, {"type", "string"}, {"attribute", "tier"}}});
    doc["extras"] = {{"time_stamp", options.timestamp}, {"updated", false}, {"override", false}};
    return doc;
}

// Countries are changed first, then cities are marked as deleted, then data centres are added.
// Only the entries that changed are written, each with a flag saying how.
Json generateDelta(const Options& base, const DeltaOptions& delta) {
    Model model = buildModel(base);
    Random rng(delta.seed);
    Json doc = Json::object();

    Json countries = Json::array();
    // Capping at the number of countries also lets the loop below end, since it waits for that
    // many different indices. A negative count becomes zero.
    const int updated = std::clamp<int>(delta.updatedCountries, 0, int(model.countries.size()));
    // The set drops repeated draws and hands the indices back in ascending order.
    std::set<std::int64_t> picked;
    while (int(picked.size()) < updated)
        picked.insert(rng.below(std::int64_t(model.countries.size())));
    for (std::int64_t index : picked) {
        Country& c = model.countries[std::size_t(index)];
        // City names were fixed when the model was built, so renaming the country leaves them and
        // their hostnames alone. Adding 1000 puts the new rank above all original ones, which end
        // at 250 at most: rank 5 becomes 1005.
        c.name += " (updated)";
        c.rank += 1000;
        // Runs before data centres are added, so this entry lists only those of the base model.
        Json entry = countryJson(model, c, rng);
        entry["updated"] = true;
        countries.push_back(std::move(entry));
    }

    // Remove cities from the end so that the added data centres below keep their city.
    Json cities = Json::array();
    // The upper limit leaves at least one city, which the draw for added data centres needs. It
    // also means the model must have a city, as std::clamp requires its lower limit not to exceed
    // the upper.
    const int deleted = std::clamp<int>(delta.deletedCities, 0, int(model.cities.size()) - 1);
    for (int i = 0; i < deleted; ++i) {
        // Counts back from the last city: of 150, the first to go is index 149 with id 1149. The
        // cities stay in the model, so indices remain valid.
        const City& city = model.cities[model.cities.size() - 1 - std::size_t(i)];
        cities.push_back({{"id", city.id},
                          {"country", model.countries[std::size_t(city.country)].code},
                          {"deleted", true}});
    }

    Json dataCenters = Json::array();
    std::set<int> touchedCities;
    // Taken before the loop because the vector grows inside it. With 600 base data centres the new
    // ids start at 100600.
    const auto firstNewId = 100000 + std::int64_t(model.dataCenters.size());
    for (int i = 0; i < delta.addedDataCenters && !model.cities.empty(); ++i) {
        // Deleted cities are the last ones, so shortening the range excludes them: with 150 cities
        // and 2 deleted, the draw gives 0 to 147.
        const int cityIndex = int(rng.below(std::int64_t(model.cities.size()) - deleted));
        City& city = model.cities[std::size_t(cityIndex)];
        model.dataCenters.push_back(makeDataCenter(model, cityIndex, firstNewId + i,
                                                   int(city.dataCenters.size()) + 1, rng));
        // The new element is already in the vector, hence the minus one. In a city that had four,
        // it is number 5.
        city.dataCenters.push_back(int(model.dataCenters.size()) - 1);
        Json entry = dataCenterJson(model.dataCenters.back());
        entry["added"] = true;
        dataCenters.push_back(std::move(entry));
        touchedCities.insert(cityIndex);
    }
    // Waits until all additions are done, so a city that gained several data centres gets one
    // entry with its full list, old and new.
    for (int cityIndex : touchedCities) {
        Json entry = cityJson(model, model.cities[std::size_t(cityIndex)], rng);
        entry["updated"] = true;
        cities.push_back(std::move(entry));
    }

    doc["countries"] = std::move(countries);
    doc["cities"] = std::move(cities);
    doc["data_centers"] = std::move(dataCenters);
    doc["extras"] = {
        {"time_stamp", delta.timestamp}, {"updated", true}, {"override", delta.override}};
    return doc;
}

// Takes the body by value and moves it on, so a caller that passes a temporary or moves its
// document avoids copying a large tree.
Json envelope(Json body, std::int64_t responseCode, std::string message) {
    return {{"header", {{"response_code", responseCode}, {"message", std::move(message)}}},
            {"body", std::move(body)}};
}

// The base addresses are written as given. The two paths have no leading slash, since each base
// address is expected to end in one.
Json apiUrlsDocument(const std::string& baseUrl, const std::string& secondaryBaseUrl,
                     double updateIntervalSeconds) {
    return {{"base_url", baseUrl},
            {"secondary_base_url", secondaryBaseUrl},
            {"auth_accessToken", "auth/v1/accessToken"},
            {"inventory", "bpc/v3/reseller/inventory"},
            {"data_update_interval_in_seconds", updateIntervalSeconds}};
}

} // namespace inventorygen
