# cmake -DPAGE=<folder of the built page> -DOUTPUT=<file.cpp> -P embed_page.cmake
# Writes the definitions that src/app/page/page_files.h declares.

function(literal_of name result)
  file(READ ${PAGE}/${name} hex HEX)
  string(REGEX REPLACE "(..)" "\\\\x\\1" escaped "${hex}")
  set(${result} "\"${escaped}\"sv" PARENT_SCOPE)
endfunction()

literal_of(session.js transport)
literal_of(dev/hosts-fixture.js hosts_fixture)
literal_of(dev/latency-probe.js latency_probe)

file(GLOB_RECURSE names RELATIVE ${PAGE} ${PAGE}/*)
list(FILTER names EXCLUDE REGEX "^(session\\.js$|dev/)")
foreach(name IN LISTS names)
  literal_of(${name} bytes)
  string(APPEND table "    {\"${name}\", ${bytes}},\n")
endforeach()

file(WRITE ${OUTPUT} "#include \"app/page/page_files.h\"

namespace velmorak::app::page_files {

using namespace std::string_view_literals;

constexpr Asset kTable[] = {
${table}};

constinit const std::span<const Asset> kAssets = kTable;
constinit const std::string_view kTransport = ${transport};
constinit const std::string_view kHostsFixture = ${hosts_fixture};
constinit const std::string_view kLatencyProbe = ${latency_probe};

}
")
