#include "sim/sim_front.h"

#include <vector>

#include "app/pexaro_main.h"
#include "core/console.h"
#include "sim/sim_options.h"
#include "sim/sim_rig.h"

namespace {

constexpr int exit_bad_option = 2;

}  // namespace

int sim_main(int argc, char** argv)
{
    SimOptions o;
    if (!parse_sim_options(argc, argv, o))
        return exit_bad_option;
    if (o.help || o.version) {
        if (o.help)
            print_sim_usage();
        else
            say("pexaro-sim %s\n", PEXARO_VERSION);
        console_flush();
        return 0;
    }
    SimRig rig;
    if (!rig.open(o, "pexaro-sim"))
        return exit_bad_option;

    // pexaro's command line: its name, then the arguments after the options.
    static char name[] = "pexaro";
    std::vector<char*> args{name};
    args.insert(args.end(), argv + o.tool_args, argv + argc);
    args.push_back(nullptr);

    attach_device(&rig.box());
    const int status = pexaro_main(int(args.size() - 1), args.data());
    attach_device(nullptr);
    console_flush();
    // A trace cut short is no record of the run, whatever pexaro said of it.
    if (!rig.close())
        return exit_bad_option;
    return status;
}
