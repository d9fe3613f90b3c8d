#include "devservice/DevService.h"
#include "devservice/routes/RouteModules.h"
#include <cctype>

namespace devservice {

void registerWebPageRoutes(DevService& service) {
    service.addRoute({.method = "GET",
                      .path = "/applinks/addon-details",
                      .handler = [](const Request& request) {
                          const std::string addon = request.queryParam("addon").value_or("add-on");
                          std::string safe;
                          for (char c : addon)
                              if (std::isalnum(static_cast<unsigned char>(c)) || c == '-')
                                  safe += c;
                          Response response = Response::text(
                              "<!doctype html><html><head><title>" + safe +
                              "</title></head><body><h1 id=\"addon\">" + safe +
                              "</h1><p>An add-on of the account.</p></body></html>");
                          response.contentType = "text/html; charset=utf-8";
                          return response;
                      }});
}

} // namespace devservice
