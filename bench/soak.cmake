# A plain program rather than a Google Benchmark: it runs once, for long, and prints its own figures.
add_executable(soak_pairings SoakPairings.cpp)
target_link_libraries(soak_pairings PRIVATE tarnwick_session)
