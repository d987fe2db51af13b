-- Authenticated query of one category, as the desktop program sends it.
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/json"
wrk.headers["x-user-token"] = os.getenv("BRIMBELL_BENCH_TOKEN")
wrk.body = '{"size":20,"page":1,"__EQS_category":"0","order":{"display_order":"desc","created_time":"desc"}}'

-- HTTP 200 with a refusal inside is a failure too.
local refused = 0
function response(status, headers, body)
  if status ~= 200 or not string.find(body, '"retcode":0}', 1, true) then
    refused = refused + 1
  end
end

function done(summary, latency, requests)
  io.write(string.format("FIGURE query rps=%.0f p50_ms=%.2f p99_ms=%.2f errors=%d\n",
    summary.requests / (summary.duration / 1e6), latency:percentile(50) / 1000,
    latency:percentile(99) / 1000, summary.errors.status + summary.errors.connect +
    summary.errors.read + summary.errors.write + summary.errors.timeout + refused))
end
