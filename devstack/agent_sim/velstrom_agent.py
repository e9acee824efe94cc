# Marker of the agent folder. In this development build the agent is
# velstrom-agent-sim, started as python/VelstromAgent; this file is passed to
# it as its argument and is not run.
