find_package(Qt6 REQUIRED COMPONENTS Widgets)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
add_executable(bench_bare_window BareTrayWindow.cpp)
target_link_libraries(bench_bare_window PRIVATE Qt6::Widgets)
# The tests' minimal system tray, for the start as a tray icon.
add_executable(bench_tray_host ${PROJECT_SOURCE_DIR}/tests/e2e/TrayHost.cpp)
target_link_libraries(bench_tray_host PRIVATE PkgConfig::XCB)
find_package(Qt6 REQUIRED COMPONENTS Test)
tarnwick_bench(app SOURCES AppStartBench.cpp ServerListBench.cpp LIBS PkgConfig::XCB tarnwick_ui Qt6::Test)
target_compile_definitions(bench_app PRIVATE TARNWICK_APP_PATH="$<TARGET_FILE:tarnwick-pair-app>"
                                             BARE_WINDOW_PATH="$<TARGET_FILE:bench_bare_window>"
                                             TRAY_HOST_PATH="$<TARGET_FILE:bench_tray_host>")
add_dependencies(bench_app tarnwick-pair-app bench_bare_window bench_tray_host)
