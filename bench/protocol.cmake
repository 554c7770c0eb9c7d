tarnwick_bench(handshake SOURCES HandshakeBench.cpp LIBS tarnwick_protocol)
