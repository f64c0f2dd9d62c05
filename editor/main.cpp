// OrvaneEditor: makes games. The one argument, when given, is a project folder to open.

#include <string>
#include <vector>

#include "editor/editor_program.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    orvane::editor::EditorProgram program;
    if (!program.start(arguments)) return 1;
    program.run();
    program.shutdown();
    return 0;
}
