tarnwick_bench(setup SOURCES SetUpBench.cpp LIBS tarnwick_setup tarnwick_test_support)
