// Settings sections, as the pages of OBS browser sources read them. Any local account
// can ask the loopback port, so the secret members the problem report redacts are left out.

#include "route_table.h"
#include "secrets.h"
#include "shell_files.h"

namespace core_sim {

void add_section_routes(RouteTable& table, std::shared_ptr<const RouteEnv> env) {
  table.push_back({{"ombrik", "section", ""}, {}, [env](const RouteCall& c) {
                     const std::string& name = c.seg[2];
                     if (name.empty() || name.size() > 64 || !all_of_chars(name, lower_digit_us)) {
                       return failure(400, "not a section name");
                     }
                     if (!is_readable_section(name)) return failure(404, "no such section");
                     return json_answer(section_without_secrets(name, read_section(env->paths, name)));
                   }});
}

}  // namespace core_sim
